#pragma once

#include <QString>
#include <mutex>
#include <optional>

// Makes the generation gateway fail on purpose, in each way a real one does, so that the
// client's handling can be shown end to end. Set through the admin endpoint.
class FailureSwitch {
public:
    enum class Mode {
        Off,
        /// An error body that names the upstream provider.
        UpstreamError,
        /// An HTML page instead of JSON.
        NonJson,
        /// A status without a body.
        EmptyBody,
        /// The task (or the stream) is accepted and then fails.
        TaskFails,
        /// The task is accepted and never finishes.
        TaskNeverEnds,
    };

    struct Failure {
        Mode mode = Mode::Off;
        /// HTTP status of the immediate modes.
        int status = 0;
    };

    /// The mode named `name` ("off", "upstream-error", "non-json", "empty-body",
    /// "task-fails", "task-never-ends").
    static std::optional<Mode> modeNamed(const QString &name);
    static QString name(Mode mode);
    /// The status the immediate modes answer with unless told otherwise.
    static int defaultStatus(Mode mode);

    /// Switches to `mode` for the next `count` gateway requests (0: until switched again).
    void set(Mode mode, int status, int count);
    /// What the next gateway request is to do; counts it.
    Failure take();
    /// The current setting, for the admin answer.
    Failure current() const;
    int remaining() const;

private:
    mutable std::mutex m_mutex;
    Failure m_failure;
    int m_remaining = 0;
};
