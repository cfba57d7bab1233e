#pragma once

#include <QString>
#include <utility>
#include <variant>

// What kind of failure an error is. Code decides by kind, never by the text shown to the user.
enum class ErrorKind {
    /// The operation failed; its text says why.
    Failure,
    /// Someone stopped it. Callers treat it as a stop, not as an error to show.
    Cancelled,
};

// The text a cancelled operation ends with.
inline const QString kRequestCancelledText = QStringLiteral("请求已取消");

// A failure: the user-facing text, its kind, and for the log the cause behind the text.
struct ResultError {
    QString message;
    ErrorKind kind = ErrorKind::Failure;
    QString cause;
};

// The outcome of an operation that can fail: a value, or the user-facing error.
template <typename T> class Result {
public:
    static Result success(T value) { return Result(std::in_place_index<0>, std::move(value)); }
    /// A failure shown as `message`; `cause` is what the log records behind it.
    static Result failure(QString message, QString cause = {}) {
        return failure(ResultError{std::move(message), ErrorKind::Failure, std::move(cause)});
    }
    static Result failure(ResultError error) {
        return Result(std::in_place_index<1>, std::move(error));
    }
    /// The failure of another result, with its kind and cause.
    template <typename U> static Result failureOf(const Result<U> &other) {
        return failure(other.errorInfo());
    }
    static Result cancelled() {
        return failure(ResultError{kRequestCancelledText, ErrorKind::Cancelled, {}});
    }

    bool ok() const { return m_state.index() == 0; }
    const T &value() const { return std::get<0>(m_state); }
    T &value() { return std::get<0>(m_state); }
    T takeValue() { return std::move(std::get<0>(m_state)); }
    QString error() const { return ok() ? QString() : std::get<1>(m_state).message; }
    ResultError errorInfo() const { return ok() ? ResultError() : std::get<1>(m_state); }
    bool isCancelled() const { return !ok() && std::get<1>(m_state).kind == ErrorKind::Cancelled; }
    /// What the log records for a failure: its cause, else its text.
    QString cause() const {
        if (ok())
            return {};
        const ResultError &error = std::get<1>(m_state);
        return error.cause.isEmpty() ? error.message : error.cause;
    }

private:
    template <std::size_t I, typename V>
    Result(std::in_place_index_t<I> index, V &&v)
        : m_state(index, std::forward<V>(v)) {}
    std::variant<T, ResultError> m_state;
};

template <> class Result<void> {
public:
    static Result success() { return Result({}, true); }
    static Result failure(QString message, QString cause = {}) {
        return failure(ResultError{std::move(message), ErrorKind::Failure, std::move(cause)});
    }
    static Result failure(ResultError error) { return Result(std::move(error), false); }
    template <typename U> static Result failureOf(const Result<U> &other) {
        return failure(other.errorInfo());
    }
    static Result cancelled() {
        return failure(ResultError{kRequestCancelledText, ErrorKind::Cancelled, {}});
    }

    bool ok() const { return m_ok; }
    QString error() const { return m_error.message; }
    ResultError errorInfo() const { return m_error; }
    bool isCancelled() const { return !m_ok && m_error.kind == ErrorKind::Cancelled; }
    QString cause() const { return m_error.cause.isEmpty() ? m_error.message : m_error.cause; }

private:
    Result(ResultError error, bool ok)
        : m_error(std::move(error))
        , m_ok(ok) {}
    ResultError m_error;
    bool m_ok;
};
