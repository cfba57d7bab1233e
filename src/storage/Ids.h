#pragma once

#include <QString>
#include <QStringView>

// The program's one source of random identifiers. Every id comes from the system's
// cryptographically secure generator, so ids from different runs and machines do not collide.
namespace Ids {

inline constexpr int RandomIdLength = 21;

/// A 21-character id over the URL-safe alphabet A-Z, a-z, 0-9, "_" and "-".
QString randomId();
/// True when `text` is exactly 21 characters of the URL-safe alphabet.
bool isRandomId(QStringView text);
/// `count` random characters of 0-9 and a-z.
QString randomBase36(int count);
/// "<type>-<milliseconds>-<5 base-36 characters>", the id of a node placed by the user.
QString placedNodeId(const QString &type, qint64 milliseconds);
/// "conn-<milliseconds>", the id of a connection drawn by hand.
QString drawnConnectionId(qint64 milliseconds);

} // namespace Ids
