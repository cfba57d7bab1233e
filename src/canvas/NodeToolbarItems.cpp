/*
 * Turns a node's kind, content and status into toolbar buttons. forNode() starts from the chosen
 * quick tools for a picture node with content and from a fixed order for the rest, keeps the ids
 * that are in available() and pass applies(), and builds each with item(). choices() walks the
 * canonical order instead and skips applies(), so the dialog can offer tools whatever the node's
 * state. A new id therefore needs a place in an order list, an entry in available(), a condition
 * in applies() and a branch in item().
 */
#include "NodeToolbarItems.h"

#include "CanvasRecords.h"
#include "CanvasTexts.h"
#include "QuickToolSettings.h"

namespace {
// Tests only that the content is not empty and ignores the kind, so callers that depend on the
// kind check it as well.
bool hasMedia(const CanvasNode &node) {
    return !node.content().isEmpty();
}

// Every item in toolbar order, for the nodes that are not customised.
const QStringList &toolbarOrder() {
    // The order here is the order of the buttons. An empty picture node without an error ends up
    // with info, delete and uploadImage; a text node without one gets info, delete, saveAsset,
    // edit, editText, generateImage, decreaseFont and increaseFont.
    static const QStringList order{QStringLiteral("info"),         QStringLiteral("delete"),
                                   QStringLiteral("retry"),        QStringLiteral("saveAsset"),
                                   QStringLiteral("download"),     QStringLiteral("edit"),
                                   QStringLiteral("editText"),     QStringLiteral("generateImage"),
                                   QStringLiteral("config"),       QStringLiteral("decreaseFont"),
                                   QStringLiteral("increaseFont"), QStringLiteral("uploadImage"),
                                   QStringLiteral("uploadVideo"),  QStringLiteral("uploadAudio")};
    return order;
}

// Says whether the node's present state calls for this button. An id that matches no branch is
// taken for a quick tool and allowed on filled picture nodes, so a new id meant for other nodes
// needs its own branch above the last line.
bool applies(const CanvasNode &node, const QString &id) {
    const bool media = hasMedia(node);
    if (id == QLatin1String("info") || id == QLatin1String("delete"))
        return true;
    if (id == QLatin1String("retry"))
        return node.status() == QLatin1String("error");
    if (id == QLatin1String("saveAsset"))
        return ((node.is(NodeKind::Image) || node.is(NodeKind::Video)) && media) ||
               node.is(NodeKind::Text);
    if (id == QLatin1String("download"))
        return (node.is(NodeKind::Image) || node.is(NodeKind::Video) || node.is(NodeKind::Audio)) &&
               media;
    if (id == QLatin1String("edit"))
        return node.is(NodeKind::Text) || (node.is(NodeKind::Image) && media) ||
               node.is(NodeKind::Video);
    if (id == QLatin1String("editText") || id == QLatin1String("generateImage") ||
        id == QLatin1String("decreaseFont") || id == QLatin1String("increaseFont"))
        return node.is(NodeKind::Text);
    if (id == QLatin1String("config"))
        return node.is(NodeKind::Config);
    // An image loses its upload button once filled and gets the quick tools instead. Videos and
    // audio keep theirs, and item() rewords it from upload to replace.
    if (id == QLatin1String("uploadImage"))
        return node.is(NodeKind::Image) && !media;
    if (id == QLatin1String("uploadVideo"))
        return node.is(NodeKind::Video);
    if (id == QLatin1String("uploadAudio"))
        return node.is(NodeKind::Audio);
    // The quick tools.
    return node.is(NodeKind::Image) && media;
}
} // namespace

// The toolbar hands these maps to QML, which looks the keys up by name at run time, so the
// compiler won't catch a renamed key.
QVariantMap NodeToolbarItems::Item::toVariant() const {
    return {{QStringLiteral("id"), id},         {QStringLiteral("title"), title},
            {QStringLiteral("label"), label},   {QStringLiteral("icon"), icon},
            {QStringLiteral("danger"), danger}, {QStringLiteral("pressed"), pressed}};
}

namespace {
// The image tools that are built, each listed once it works.
const QSet<QString> &imageTools() {
    static const QSet<QString> ids{QStringLiteral("crop"), QStringLiteral("split"),
                                   QStringLiteral("upscale"), QStringLiteral("superResolve")};
    return ids;
}

// Local edit, multi-angle and reverse prompt.
const QSet<QString> &aiTools() {
    static const QSet<QString> ids{QStringLiteral("maskEdit"), QStringLiteral("angle"),
                                   QStringLiteral("reversePrompt")};
    return ids;
}
} // namespace

const QSet<QString> &NodeToolbarItems::available() {
    static const QSet<QString> ids{QStringLiteral("info"),         QStringLiteral("delete"),
                                   QStringLiteral("retry"),        QStringLiteral("saveAsset"),
                                   QStringLiteral("download"),     QStringLiteral("edit"),
                                   QStringLiteral("editText"),     QStringLiteral("generateImage"),
                                   QStringLiteral("config"),       QStringLiteral("decreaseFont"),
                                   QStringLiteral("increaseFont"), QStringLiteral("uploadImage"),
                                   QStringLiteral("uploadVideo"),  QStringLiteral("uploadAudio"),
                                   QStringLiteral("copyPrompt"),   QStringLiteral("replace"),
                                   QStringLiteral("resize"),       QStringLiteral("view")};
    // Joined once, on the first call. forNode() and choices() both drop ids missing from this set,
    // so a tool stays out of the toolbar and the dialog until it is listed.
    static const QSet<QString> withTools = ids + imageTools() + aiTools();
    return withTools;
}

// Compares the id with each known one in turn. It does not check that the button suits the node,
// which is left to the caller; only download, uploadVideo, uploadAudio and resize vary with the
// node.
NodeToolbarItems::Item NodeToolbarItems::item(const CanvasNode &node, const QString &id) {
    const bool media = hasMedia(node);
    // A missing entry reads as false, so such a node gets the locked form of the resize button.
    const bool free = node.metadata.value(QLatin1String("freeResize")).toBool();
    // Danger and pressed start false and are set afterwards by the delete and resize branches. The
    // id is captured by reference, which holds because the lambda never outlives this call.
    const auto make = [&id](QString title, QString label, QString icon) {
        return Item{id, std::move(title), std::move(label), std::move(icon), false, false};
    };
    if (id == QLatin1String("info"))
        return make(QStringLiteral("查看节点信息"), CanvasTexts::Info, QStringLiteral("info"));
    if (id == QLatin1String("delete")) {
        Item removal =
            make(QStringLiteral("移除节点"), CanvasTexts::DeleteAction, QStringLiteral("trash"));
        removal.danger = true;
        return removal;
    }
    if (id == QLatin1String("retry"))
        return make(QStringLiteral("重新生成"), CanvasTexts::Retry, QStringLiteral("refresh"));
    if (id == QLatin1String("saveAsset"))
        return make(QStringLiteral("加入我的素材"), QStringLiteral("存素材"),
                    QStringLiteral("bookmark"));
    if (id == QLatin1String("download")) {
        const QString title = node.is(NodeKind::Video)   ? QStringLiteral("下载视频")
                              : node.is(NodeKind::Audio) ? QStringLiteral("下载音频")
                                                         : QStringLiteral("下载图片");
        return make(title, QStringLiteral("下载"), QStringLiteral("download"));
    }
    if (id == QLatin1String("edit"))
        return make(QStringLiteral("编辑"), QStringLiteral("编辑"), QStringLiteral("edit"));
    if (id == QLatin1String("editText"))
        return make(QStringLiteral("编辑文本"), QStringLiteral("编辑文字"),
                    QStringLiteral("text-cursor"));
    if (id == QLatin1String("generateImage"))
        return make(CanvasTexts::MakePictureFromText, CanvasTexts::MakePicture,
                    QStringLiteral("picture-plus"));
    if (id == QLatin1String("config"))
        return make(CanvasTexts::KindConfig, CanvasTexts::KindConfig, QStringLiteral("sliders"));
    if (id == QLatin1String("decreaseFont"))
        return make(QStringLiteral("减小字号"), QStringLiteral("缩小"),
                    QStringLiteral("font-smaller"));
    if (id == QLatin1String("increaseFont"))
        return make(QStringLiteral("增大字号"), QStringLiteral("放大"),
                    QStringLiteral("font-larger"));
    if (id == QLatin1String("uploadImage"))
        return make(QStringLiteral("上传图片"), QStringLiteral("上传图片"),
                    QStringLiteral("upload"));
    if (id == QLatin1String("uploadVideo")) {
        const QString text = media ? QStringLiteral("替换视频") : QStringLiteral("上传视频");
        return make(text, text, QStringLiteral("upload"));
    }
    if (id == QLatin1String("uploadAudio")) {
        const QString text = media ? QStringLiteral("替换音频") : QStringLiteral("上传音频");
        return make(text, text, QStringLiteral("upload"));
    }
    if (id == QLatin1String("copyPrompt"))
        return make(QStringLiteral("复制生成该图片的提示词"), QStringLiteral("复制提示词"),
                    QStringLiteral("copy"));
    if (id == QLatin1String("reversePrompt"))
        return make(QStringLiteral("创建反推提示词的文本和配置节点"), QStringLiteral("反推提示词"),
                    QStringLiteral("text-document"));
    if (id == QLatin1String("replace"))
        return make(QStringLiteral("替换图片"), QStringLiteral("替换图片"),
                    QStringLiteral("refresh"));
    if (id == QLatin1String("resize")) {
        // The tooltip tells what a click switches to, while label, icon and pressed tell the
        // present state. With freeResize true the tooltip offers proportional scaling, the label
        // says free ratio, and the button is pressed with an open lock.
        Item resize = free ? make(QStringLiteral("切换为等比缩放"), QStringLiteral("自由比例"),
                                  QStringLiteral("unlock"))
                           : make(QStringLiteral("切换为自由比例"), QStringLiteral("锁比例"),
                                  QStringLiteral("lock"));
        resize.pressed = free;
        return resize;
    }
    if (id == QLatin1String("maskEdit"))
        return make(QStringLiteral("添加蒙版遮罩后局部修改"), QStringLiteral("局部编辑"),
                    QStringLiteral("edit"));
    if (id == QLatin1String("crop"))
        return make(QStringLiteral("裁剪并生成新节点"), QStringLiteral("裁剪"),
                    QStringLiteral("expand-arrows"));
    if (id == QLatin1String("split"))
        return make(QStringLiteral("按行列切分图片"), QStringLiteral("切图"),
                    QStringLiteral("stacked-pictures"));
    if (id == QLatin1String("upscale"))
        return make(QStringLiteral("放大图片分辨率"), QStringLiteral("放大"),
                    QStringLiteral("expand-arrows"));
    if (id == QLatin1String("superResolve"))
        return make(QStringLiteral("AI 超分"), QStringLiteral("超分"), QStringLiteral("star"));
    if (id == QLatin1String("angle"))
        return make(QStringLiteral("生成角度"), QStringLiteral("多角度"),
                    QStringLiteral("refresh"));
    if (id == QLatin1String("view"))
        return make(QStringLiteral("查看图片详情"), QStringLiteral("查看大图"),
                    QStringLiteral("eye"));
    // An id without a branch still yields a button, with the id as its text and no icon.
    return make(id, id, QString());
}

// An image node without content is not customisable: it takes the fixed order, where uploadImage
// lets it be filled.
bool NodeToolbarItems::customisable(const CanvasNode &node) {
    return node.is(NodeKind::Image) && hasMedia(node);
}

QList<NodeToolbarItems::Item> NodeToolbarItems::forNode(const CanvasNode &node,
                                                        const QStringList &quickTools) {
    QList<Item> items;
    // If the conditional yields a temporary list, binding it to a const reference keeps it alive
    // until the function returns.
    const QStringList &ids =
        customisable(node) ? QuickToolSettings::canonical(quickTools) : toolbarOrder();
    for (const QString &id : ids) {
        // Chosen quick tools pass both tests too, so picking an id in the settings isn't enough to
        // show it: a chosen retry, for example, waits until the status is error.
        if (available().contains(id) && applies(node, id))
            items.append(item(node, id));
    }
    return items;
}

QList<NodeToolbarItems::Item> NodeToolbarItems::choices(const CanvasNode &node) {
    QList<Item> items;
    // No applies() here, so which ids are listed doesn't depend on the node; its state only
    // affects what item() fills in.
    for (const QString &id : QuickToolSettings::canonicalOrder()) {
        if (!available().contains(id))
            continue;
        Item choice = item(node, id);
        // The dialog names the tool, not its current state.
        if (id == QLatin1String("resize"))
            choice.label = QStringLiteral("锁比例");
        items.append(choice);
    }
    return items;
}
