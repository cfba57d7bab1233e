/*
 * Draws the editor's silhouette list in two ways that must look alike: paint() through a QPainter,
 * updateSceneNode() as meshes under one transform node. Changes to the list or theme set m_dirty
 * and renew the picture requests, while viewport changes ask only for a new frame. Each frame
 * first moves a limited number of arrived pictures into the shared pages, then rebuilds the meshes
 * if pictures were placed or m_dirty was set. A timer releases the pages once the list has stopped
 * asking for pictures.
 */
#include "NodeSilhouettes.h"

#include "CanvasEditor.h"
#include "CanvasTheme.h"
#include "EditorViewport.h"
#include "MeshPieces.h"
#include "NodeGeometry.h"
#include "OverviewPictures.h"
#include "PictureLevelSource.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGTextureMaterial>
#include <QSGTransformNode>
#include <cmath>

namespace {
// Border width in world units, at least one pixel on screen.
double borderWidth(double k) {
    // In world units one pixel is 1 / k: at k = 0.2 the border is 5 units wide, and from k = 0.5
    // upwards the 2-unit minimum applies. k must not be 0.
    return std::max(2.0, 1 / k);
}

struct Colors {
    QColor fill;
    // Fills a picture node's box as long as its picture has no place in the pages.
    QColor picture;
    QColor border;
    QColor highlight;
    QColor text;
};

Colors colorsOf(const CanvasTheme *theme) {
    QColor text = theme->text();
    text.setAlphaF(0.45f);
    return {theme->fill(), theme->stroke(), theme->stroke(), theme->accent(), text};
}

// One page of small pictures: a textured mesh that owns its texture.
class PicturePage : public QSGGeometryNode {
public:
    PicturePage() {
        auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 0);
        geometry->setDrawingMode(QSGGeometry::DrawTriangles);
        setGeometry(geometry);
        setFlag(OwnsGeometry);
        m_material.setFiltering(QSGTexture::Linear);
        m_material.setMipmapFiltering(QSGTexture::Linear);
        // Unbatched like the shapes: the vertices stay uploaded while the view moves.
        m_material.setFlag(QSGMaterial::NoBatching);
        m_material.setFlag(QSGMaterial::Blending);
        // The material is a member, so OwnsMaterial stays unset; with it the node would delete
        // memory it did not allocate separately.
        setMaterial(&m_material);
        setFlag(OwnedByParent);
    }
    ~PicturePage() override { delete m_texture; }
    PicturePage(const PicturePage &) = delete;
    PicturePage &operator=(const PicturePage &) = delete;

    // Takes ownership of the texture. The material holds a bare pointer, so it gets the new
    // texture in the same call that deletes the old one.
    void setTexture(QSGTexture *texture) {
        delete m_texture;
        m_texture = texture;
        m_material.setTexture(texture);
        markDirty(DirtyMaterial);
    }

    // Page version last uploaded as a texture; -1 stands for none yet.
    int version = -1;

private:
    QSGTexture *m_texture = nullptr;
    QSGTextureMaterial m_material;
};

// Vertex colours are premultiplied, as the vertex colour material expects: red 200 at alpha 128 is
// stored as 100, with alpha left at 128. `out` is a reference, so each call moves the caller's
// write position on by one vertex.
void setColoured(QSGGeometry::ColoredPoint2D *&out, QPointF p, const QColor &c) {
    const float alpha = c.alphaF();
    (out++)->set(float(p.x()), float(p.y()), uchar(c.red() * alpha), uchar(c.green() * alpha),
                 uchar(c.blue() * alpha), uchar(c.alpha()));
}
} // namespace

NodeSilhouettes::NodeSilhouettes(QQuickItem *parent)
    : EditorLayer(Drawing::SceneGraph, parent)
    , m_pictures(new OverviewPictures(this)) {
    m_pictures->setLevels(PictureLevelSource::storeLevels());
    // m_dirty stays untouched here: placing the arrivals in the next frame triggers the rebuild by
    // itself.
    connect(m_pictures, &OverviewPictures::arrived, this, [this] { update(); });
    m_release.setSingleShot(true);
    m_release.setInterval(ReleaseDelayMs);
    connect(&m_release, &QTimer::timeout, this, [this] {
        m_pictures->release();
        // Without this the next updateSceneNode() could return early and keep meshes built from
        // the released pages.
        m_dirty = true;
        update();
    });
}

NodeSilhouettes::~NodeSilhouettes() = default;

void NodeSilhouettes::wire(CanvasEditor *editor) {
    const auto dirty = [this] {
        m_dirty = true;
        askForPictures();
        update();
    };
    keep(connect(editor, &CanvasEditor::silhouettesChanged, this, dirty));
    keep(connect(editor->theme(), &CanvasTheme::changed, this, dirty));
    // Pan and zoom leave m_dirty alone, so the scene graph path only sets a new matrix.
    keep(connect(editor->viewport(), &EditorViewport::changed, this, [this] { update(); }));
    m_dirty = true;
    askForPictures();
}

void NodeSilhouettes::askForPictures() {
    if (!editor())
        return;
    QStringList addresses;
    for (const CanvasEditor::Silhouette &shape : editor()->silhouettes()) {
        if (!shape.address.isEmpty())
            addresses.append(shape.address);
    }
    m_pictures->want(addresses);
    // Each call without addresses restarts the delay, so it counts from the latest such change. An
    // address that turns up before it runs out cancels the release.
    if (addresses.isEmpty())
        m_release.start();
    else
        m_release.stop();
}

void NodeSilhouettes::paint(QPainter *painter) {
    if (!editor())
        return;
    m_pictures->placeArrived(PicturesPerFrame);
    // Asks for another frame while arrivals remain: 100 waiting pictures take three frames, as 48,
    // 48 and 4.
    if (m_pictures->hasArrivals())
        update();
    const EditorViewport *viewport = editor()->viewport();
    const double k = viewport->k();
    const Colors colors = colorsOf(editor()->theme());
    // Translating before scaling keeps the viewport offset in screen pixels, unaffected by k.
    painter->translate(viewport->x(), viewport->y());
    painter->scale(k, k);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QList<QImage> &pages = m_pictures->pages();
    // A pen of width 0 is cosmetic: it draws one pixel wide at any zoom.
    QPen textPen(colors.text, 0);
    for (const CanvasEditor::Silhouette &shape : editor()->silhouettes()) {
        const std::optional<OverviewPictures::Place> place =
            shape.address.isEmpty() ? std::nullopt : m_pictures->place(shape.address);
        painter->setPen(Qt::NoPen);
        painter->setBrush(shape.picture && !place ? colors.picture : colors.fill);
        painter->drawRect(shape.box);
        if (place)
            painter->drawImage(
                OverviewPictures::pictureRect(shape.box, place->source.size(), shape.stretch),
                pages[place->page], place->source);
        if (!shape.text.isEmpty()) {
            painter->setPen(textPen);
            painter->drawLines(NodeGeometry::textLines(shape.box, shape.text, shape.fontSize));
        }
        // The border comes last so that the picture and text lines cannot cover it.
        QPen pen(shape.highlighted ? colors.highlight : colors.border, borderWidth(k));
        pen.setJoinStyle(Qt::MiterJoin);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(shape.box);
    }
}

QSGNode *NodeSilhouettes::updateSceneNode(QSGNode *oldNode) {
    auto *root = static_cast<QSGTransformNode *>(oldNode);
    if (!root) {
        root = new QSGTransformNode;
        // Fills, pictures, then text lines and borders: one-pixel lines, as shapes are drawn
        // where a node is a few pixels wide.
        for (int i = 0; i < 4; ++i) {
            QSGNode *child = i == 1 ? new QSGNode : new MeshPieces;
            child->setFlag(QSGNode::OwnedByParent);
            root->appendChildNode(child);
        }
        // A fresh root has empty children, so it needs a full build even if the list has not
        // changed since the last one.
        m_dirty = true;
    }
    const EditorViewport *viewport = editor()->viewport();
    QMatrix4x4 matrix;
    matrix.translate(float(viewport->x()), float(viewport->y()));
    matrix.scale(float(viewport->k()));
    root->setMatrix(matrix);
    // This runs before the early return because a newly placed picture has to force a rebuild even
    // when the shapes are the same.
    const bool placed = m_pictures->placeArrived(PicturesPerFrame);
    if (m_pictures->hasArrivals())
        update();
    if (!m_dirty && !placed)
        return root;
    const bool shapesChanged = m_dirty;
    m_dirty = false;

    const QList<CanvasEditor::Silhouette> &list = editor()->silhouettes();
    const Colors colors = colorsOf(editor()->theme());
    auto *fills = static_cast<MeshPieces *>(root->childAtIndex(0));
    QSGNode *pictures = root->childAtIndex(1);
    auto *texts = static_cast<MeshPieces *>(root->childAtIndex(2));
    auto *borders = static_cast<MeshPieces *>(root->childAtIndex(3));

    // Pictures: one mesh per page, one quad per placed picture.
    const QList<QImage> &pages = m_pictures->pages();
    // Indexed by page; each entry pairs the target rectangle on the board with the source
    // rectangle in the page image.
    QList<QList<std::pair<QRectF, QRectF>>> quads(pages.size());
    bool anyPicture = false;
    for (const CanvasEditor::Silhouette &shape : list) {
        if (shape.address.isEmpty())
            continue;
        if (const auto place = m_pictures->place(shape.address)) {
            quads[place->page].append(
                {OverviewPictures::pictureRect(shape.box, place->source.size(), shape.stretch),
                 place->source});
            anyPicture = true;
        }
    }
    // Out of the overview the pages' textures go; they are uploaded again when it comes back.
    if (!anyPicture) {
        // Deleting a node detaches it from its parent, so firstChild() moves on until no page is
        // left.
        while (QSGNode *page = pictures->firstChild())
            delete page;
    }
    while (anyPicture && pictures->childCount() < pages.size())
        pictures->appendChildNode(new PicturePage);
    for (int i = 0; i < pictures->childCount(); ++i) {
        auto *page = static_cast<PicturePage *>(pictures->childAtIndex(i));
        // Uploads only pages whose image changed; the others keep their texture and just get new
        // quads.
        if (page->version != m_pictures->pageVersion(i)) {
            page->version = m_pictures->pageVersion(i);
            page->setTexture(window()->createTextureFromImage(
                pages[i], QQuickWindow::CreateTextureOptions(QQuickWindow::TextureHasMipmaps) |
                              QQuickWindow::TextureHasAlphaChannel));
        }
        const QSizeF pageSize = pages[i].size();
        QSGGeometry *geometry = page->geometry();
        // Two triangles of three vertices per picture, without indices. A page with no quads gets
        // 0 vertices and draws nothing.
        geometry->allocate(int(quads[i].size() * 6));
        QSGGeometry::TexturedPoint2D *out = geometry->vertexDataAsTexturedPoint2D();
        // Texture coordinates run from 0 to 1, so page pixels are divided by the page size: x =
        // 250 in a page 1000 pixels wide becomes 0.25.
        const auto corner = [&out, pageSize](QPointF at, QPointF source) {
            (out++)->set(float(at.x()), float(at.y()), float(source.x() / pageSize.width()),
                         float(source.y() / pageSize.height()));
        };
        for (const auto &[target, source] : std::as_const(quads[i])) {
            corner(target.topLeft(), source.topLeft());
            corner(target.topRight(), source.topRight());
            corner(target.bottomLeft(), source.bottomLeft());
            corner(target.topRight(), source.topRight());
            corner(target.bottomRight(), source.bottomRight());
            corner(target.bottomLeft(), source.bottomLeft());
        }
        page->markDirty(QSGNode::DirtyGeometry);
    }
    if (!shapesChanged && !placed)
        return root;

    // Boxes (a picture's box in the picture colour until its picture is there), text lines and
    // borders.
    QList<QLineF> lines;
    // The text lines are gathered first because their number sets the size of textVertices.
    for (const CanvasEditor::Silhouette &shape : list) {
        if (!shape.text.isEmpty())
            lines += NodeGeometry::textLines(shape.box, shape.text, shape.fontSize);
    }
    // The loops below write through raw pointers without bounds checks, so these sizes must match
    // what they emit: 6 vertices per box, 8 per border, 2 per text line. Three shapes give 18 fill
    // and 24 border vertices.
    QList<QSGGeometry::ColoredPoint2D> fillVertices(list.size() * 6);
    QList<QSGGeometry::ColoredPoint2D> textVertices(lines.size() * 2);
    QList<QSGGeometry::ColoredPoint2D> borderVertices(list.size() * 8);
    QSGGeometry::ColoredPoint2D *fill = fillVertices.data();
    QSGGeometry::ColoredPoint2D *text = textVertices.data();
    QSGGeometry::ColoredPoint2D *line = borderVertices.data();
    for (const CanvasEditor::Silhouette &shape : list) {
        const QRectF &b = shape.box;
        // The box changes from the picture colour to the plain fill once its picture is placed,
        // which is why placing pictures rebuilds the fills too.
        const bool pictureShown = !shape.address.isEmpty() && m_pictures->place(shape.address);
        const QColor &inside = shape.picture && !pictureShown ? colors.picture : colors.fill;
        for (const QPointF &p : {b.topLeft(), b.topRight(), b.bottomLeft(), b.topRight(),
                                 b.bottomRight(), b.bottomLeft()})
            setColoured(fill, p, inside);
        const QColor &edge = shape.highlighted ? colors.highlight : colors.border;
        // DrawLines takes vertices in pairs, so every corner appears twice, once for each edge
        // that meets there.
        for (const QPointF &p : {b.topLeft(), b.topRight(), b.topRight(), b.bottomRight(),
                                 b.bottomRight(), b.bottomLeft(), b.bottomLeft(), b.topLeft()})
            setColoured(line, p, edge);
    }
    for (const QLineF &l : std::as_const(lines)) {
        setColoured(text, l.p1(), colors.text);
        setColoured(text, l.p2(), colors.text);
    }
    const auto opaque = [](const QColor &a, const QColor &b) {
        return a.alpha() == 255 && b.alpha() == 255;
    };
    // One mesh mixes both colours, so a single translucent one makes the whole mesh blend. The
    // text mesh keeps the default blending, as its colour is always translucent.
    fills->setBlended(!opaque(colors.fill, colors.picture));
    borders->setBlended(!opaque(colors.border, colors.highlight));
    // A group of 6 keeps both triangles of a box in one piece. 700 boxes make 4200 vertices, split
    // into 4092 (682 boxes) and 108 (18 boxes).
    fills->setVertices(QSGGeometry::DrawTriangles, fillVertices, 6);
    texts->setVertices(QSGGeometry::DrawLines, textVertices, 2);
    borders->setVertices(QSGGeometry::DrawLines, borderVertices, 8);
    return root;
}
