/*
 * Builds the reverse-prompt nodes on the editor's board and composes the texts and preview
 * transform of the picture dialogs. reversePrompt() prepares both nodes completely before
 * inserting them, so an early failure leaves the board unchanged. The other methods are pure
 * functions of their arguments; the preview takes its size from angleScale(), and the prompt wraps
 * a description made beforehand.
 */
#include "ImageToolActions.h"

#include "AiConfig.h"
#include "CanvasDocument.h"
#include "CanvasEditor.h"
#include "ConfigStore.h"
#include "Ids.h"
#include "PictureEditTexts.h"
#include "PromptAssembly.h"
#include "ToastService.h"

#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace {

// Horizontal space between neighbouring nodes, in board units.
constexpr double kGap = 96;

QString newNodeId(NodeKind kind) {
    return Ids::placedNodeId(NodeKinds::text(kind), QDateTime::currentMSecsSinceEpoch());
}

// Blank values are skipped, but the chosen one is returned untrimmed; the result is empty when all
// are blank.
QString firstFilled(std::initializer_list<QString> values) {
    for (const QString &value : values)
        if (!value.trimmed().isEmpty())
            return value;
    return {};
}

QString oneDecimal(double value) {
    // Rounding before formatting sends halves away from zero: 2.25 becomes 2.3.
    return QString::number(std::round(value * 10) / 10, 'f', 1);
}

} // namespace

ImageToolActions::ImageToolActions(QObject *parent)
    : ImageToolActions(nullptr, parent) {}

ImageToolActions::ImageToolActions(ConfigStore *config, QObject *parent)
    : QObject(parent)
    , m_config(config) {}

void ImageToolActions::setEditor(CanvasEditor *editor) {
    if (m_editor == editor)
        return;
    m_editor = editor;
    emit editorChanged();
}

bool ImageToolActions::reversePrompt(const QString &nodeId) {
    if (!m_editor || !m_editor->document()->isLoaded())
        return false;
    CanvasDocument *document = m_editor->document();
    const CanvasNode *found = document->node(nodeId);
    if (!found)
        return false;
    const CanvasNode source = *found;
    // Either a content value or a storage key is enough for the node to count as holding a
    // picture.
    if (source.content().isEmpty() && source.storageKey().isEmpty()) {
        if (ToastService *toasts = ToastService::instance())
            toasts->warning(PictureEditTexts::EmptyPicture);
        return false;
    }
    const double middle = source.position.y() + source.height / 2;
    // The id is made ahead because the configuration node's composer text and its link both name
    // this node.
    const QString textId = newNodeId(NodeKind::Text);
    // A throwaway node supplies the default width, needed to turn the wanted left edge into the
    // centre passed to create(). With a source at x 0 and 300 wide, the left edge is 396 and, for
    // a width of 340, the centre 566.
    const std::optional<CanvasNode> probe = CanvasNode::create(NodeKind::Text, {}, {});
    const double textWidth = probe ? probe->width : 340;
    const double textLeft = source.position.x() + source.width + kGap;
    std::optional<CanvasNode> text =
        CanvasNode::create(NodeKind::Text, {textLeft + textWidth / 2, middle}, textId,
                           {{NodeFields::Prompt, PictureEditTexts::ReverseInstruction},
                            {NodeFields::Status, QStringLiteral("success")},
                            {NodeFields::FontSize, 14}});
    if (!text)
        return false;
    text->title = PictureEditTexts::ReverseTextTitle;
    text->setContent(PictureEditTexts::ReverseInstruction);

    // The store given at construction comes first, then the program's store, then the built-in
    // defaults.
    const ConfigStore *store = m_config ? m_config : ConfigStore::instance();
    const AiConfig config = store ? store->config() : AiDefaults::config();
    const QString model =
        firstFilled({config.textModel, config.model, AiDefaults::config().textModel});
    const QString configId = newNodeId(NodeKind::Config);
    const std::optional<CanvasNode> probeConfig = CanvasNode::create(NodeKind::Config, {}, {});
    const double configWidth = probeConfig ? probeConfig->width : 384;
    // Measured from the finished text node, so the row runs picture, text, configuration with
    // equal gaps.
    const double configLeft = text->position.x() + text->width + kGap;
    std::optional<CanvasNode> configNode = CanvasNode::create(
        NodeKind::Config, {configLeft + configWidth / 2, middle}, configId,
        {{QStringLiteral("generationMode"), QStringLiteral("text")},
         {QStringLiteral("model"), model},
         {QStringLiteral("count"), 1},
         {PromptAssembly::ComposerField, PictureEditTexts::ReverseReferenceLine.arg(source.id) +
                                             QLatin1Char('\n') +
                                             PictureEditTexts::ReverseTaskLine.arg(textId)}});
    if (!configNode)
        return false;
    configNode->title = PictureEditTexts::ReverseConfigTitle;

    // Both links end in the configuration node, one from the picture and one from the text, and go
    // in together with the nodes they join.
    document->insert(
        {*text, *configNode},
        {{Ids::randomId(), source.id, configId, {}}, {Ids::randomId(), textId, configId, {}}},
        {true, configId});
    // Selecting and opening the panel must follow the insertion, since configId is not on the
    // board before it.
    m_editor->closeContextMenu();
    m_editor->selectOnly(configId);
    m_editor->openPanel(configId);
    return true;
}

// The sign picks the wording and the number is shown without it. For 30, -10, 2.5 and wide the
// result is "AI 多角度：向右旋转 30 度，仰视 10 度，镜头距离 2.5，广角镜头".
QString ImageToolActions::angleDescription(int horizontal, int pitch, double distance, bool wide) {
    const QString turn = horizontal == 0  ? QStringLiteral("正面视角")
                         : horizontal > 0 ? QStringLiteral("向右旋转 %1 度").arg(horizontal)
                                          : QStringLiteral("向左旋转 %1 度").arg(-horizontal);
    const QString tilt = pitch == 0  ? QStringLiteral("水平视角")
                         : pitch > 0 ? QStringLiteral("俯视 %1 度").arg(pitch)
                                     : QStringLiteral("仰视 %1 度").arg(-pitch);
    return QStringLiteral("AI 多角度：") + turn + QStringLiteral("，") + tilt +
           QStringLiteral("，镜头距离 ") + oneDecimal(distance) + QStringLiteral("，") +
           (wide ? QStringLiteral("广角") : QStringLiteral("标准")) + QStringLiteral("镜头");
}

QString ImageToolActions::anglePrompt(const QString &description) {
    return PictureEditTexts::AnglePromptLead + description + QStringLiteral("。");
}

double ImageToolActions::angleScale(double distance, bool wide) {
    // Distance 5 with the wide lens gives 1.08 - 0.175 - 0.08 = 0.825; distance 10 with it gives
    // 0.65, which is raised to 0.72.
    return std::clamp(1.08 - 0.035 * distance - (wide ? 0.08 : 0.0), 0.72, 1.08);
}

QMatrix4x4 ImageToolActions::anglePreview(int horizontal, int pitch, double distance, bool wide,
                                          double width, double height) {
    QMatrix4x4 perspective;
    // Makes w = 1 - z / 520, so a point turned 52 px towards the viewer is divided by 0.9 and
    // looks larger.
    perspective(3, 2) = float(-1.0 / 520);
    QMatrix4x4 matrix;
    // Each call multiplies on the right, so a point meets the steps in reverse: the centre goes to
    // the origin, then scale, tilt, turn, projection and the move back. Reordering the calls would
    // shift the pivot or skew the view.
    matrix.translate(float(width / 2), float(height / 2));
    matrix *= perspective;
    matrix.rotate(float(-0.45 * horizontal), 0, 1, 0);
    matrix.rotate(float(0.35 * pitch), 1, 0, 0);
    const auto scale = float(angleScale(distance, wide));
    matrix.scale(scale, scale);
    matrix.translate(float(-width / 2), float(-height / 2));
    // Flat after the projection, as Qt Quick's own rotations are: a depth would be clipped.
    for (int column = 0; column < 4; ++column)
        matrix(2, column) = 0;
    return matrix;
}

QString ImageToolActions::distanceLabel(double distance) {
    // Rounded before the whole-number test, so 2.04 shows as "2" and 2.96 as "3", while 2.5 keeps
    // its decimal.
    const double rounded = std::round(distance * 10) / 10;
    return rounded == std::floor(rounded) ? QString::number(qint64(rounded)) : oneDecimal(rounded);
}

QString ImageToolActions::localEditMessage(const QString &text, bool painted) {
    // The text is checked first, so with both missing the user is asked for the text.
    if (text.trimmed().isEmpty())
        return PictureEditTexts::MaskNeedsText;
    if (!painted)
        return PictureEditTexts::MaskNeedsPaint;
    return {};
}

QString ImageToolActions::localEditPrompt(const QString &text) {
    return PictureEditTexts::MaskPromptLead + text;
}
