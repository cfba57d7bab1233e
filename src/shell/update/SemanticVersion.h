#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// A version in semantic-version form ("1.2.3", "v1.2.3-beta.2+build.5"), ordered by its rules:
// numbers first, a pre-release below its release, build metadata ignored.
class SemanticVersion {
public:
    static std::optional<SemanticVersion> parse(const QString &text);

    int compare(const SemanticVersion &other) const;
    bool operator<(const SemanticVersion &other) const { return compare(other) < 0; }
    bool operator==(const SemanticVersion &other) const { return compare(other) == 0; }

    // Without the leading "v" and the build metadata.
    QString toString() const;

private:
    quint64 m_major = 0;
    quint64 m_minor = 0;
    quint64 m_patch = 0;
    QStringList m_preRelease;
};
