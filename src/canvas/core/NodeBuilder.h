#pragma once

#include "CanvasRecords.h"
#include "CanvasTexts.h"
#include "MediaStore.h"

#include <QPointF>
#include <QSizeF>
#include <QVariantMap>
#include <optional>

// Turns stored media into nodes: a picture from the picture store, a video or audio file from the
// media store, or an item of the asset library. The one place that fits media into their boxes.
namespace NodeBuilder {

/// The text shown when a picture cannot be read or stored.
inline const QString UnsupportedPictureText = CanvasTexts::UnsupportedPicture;

/// The media fields a node showing a stored picture carries (status "success").
QJsonObject pictureMetadata(const MediaStore::PictureResult &stored);
/// The media fields of a node showing a stored video (else audio) file (status "success").
QJsonObject mediaMetadata(bool video, const MediaStore::MediaResult &stored);

/// Sets the node's box to `size` centred at `centre`.
void setBox(CanvasNode &node, QPointF centre, QSizeF size);

/// A new image node `id` showing a stored picture, fitted into the picture box and centred at
/// `centre`.
CanvasNode picture(const MediaStore::PictureResult &stored, QPointF centre, const QString &id,
                   const QString &title);
/// A new video (else audio) node showing a stored media file, centred at `centre`.
CanvasNode media(bool video, const MediaStore::MediaResult &stored, QPointF centre,
                 const QString &id, const QString &title);

/// An existing node turned into a picture node for a stored picture: its generation and group
/// fields go, its box takes the fitted size at its place.
void turnIntoPicture(CanvasNode &node, const MediaStore::PictureResult &stored,
                     const QString &title);
/// An existing node turned into a video or audio node, keeping its centre.
void turnIntoMedia(CanvasNode &node, bool video, const MediaStore::MediaResult &stored,
                   const QString &title);

/// A text or video item of the asset library as a new node; nothing for other kinds (pictures
/// first need their stored picture, see assetPicture).
std::optional<CanvasNode> asset(const QVariantMap &item, QPointF centre, const QString &id);
/// A picture asset, once its stored picture is known, as a new node.
CanvasNode assetPicture(const MediaStore::PictureResult &stored, const QString &title,
                        QPointF centre, const QString &id);

} // namespace NodeBuilder
