/*
 * Keeps the option rows of a picker in step with its configuration and capability. Changing either
 * one runs rebuild, which computes the new rows, compares them with the old ones by reference and
 * announces just the differences to the views. The chosen value is held apart from the rows:
 * setting it changes no row, and its label, picture and tags are computed on demand from the
 * configuration.
 */
#include "ModelOptionsModel.h"

#include "GenerationTexts.h"
#include "ModelDisplay.h"
#include "ModelReference.h"
#include "ModelSelection.h"

#include <QJsonObject>

namespace {
// A plain counter shared by the pickers: the first gets "model-picker-1", the next
// "model-picker-2". Ids stay distinct as long as the models are created on one thread.
int s_nextPickerId = 1;
}

ModelOptionsModel::ModelOptionsModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_pickerId(QStringLiteral("model-picker-%1").arg(s_nextPickerId++)) {}

void ModelOptionsModel::setConfig(const QVariantMap &config) {
    // Assigning an equal map ends here, so a QML binding that re-evaluates to the same
    // configuration causes no signals and no rebuild.
    if (config == m_configMap)
        return;
    m_configMap = config;
    // Both forms are kept: the map is returned to QML and compared above, the parsed one serves
    // the lookups.
    m_config = AiConfig::fromJson(QJsonObject::fromVariantMap(config));
    // Handlers of this signal still see the old rows, because the rebuild comes after it.
    emit configChanged();
    rebuild();
}

void ModelOptionsModel::setCapability(const QString &capability) {
    if (capability == m_capability)
        return;
    m_capability = capability;
    emit capabilityChanged();
    rebuild();
}

void ModelOptionsModel::setValue(const QString &value) {
    if (value == m_value)
        return;
    // The value is not checked against the rows, so a reference that is no longer offered still
    // has a label and a picture.
    m_value = value;
    emit valueChanged();
    emit currentChanged();
}

QString ModelOptionsModel::currentLabel() const {
    return m_value.isEmpty() ? QString() : ModelDisplay::modelOptionLabel(m_config, m_value);
}

QString ModelOptionsModel::currentIconSource() const {
    return m_value.isEmpty() ? QString() : ModelDisplay::providerIcon(m_value);
}

QVariantList ModelOptionsModel::currentTags() const {
    return m_value.isEmpty() ? QVariantList() : tagList(m_config, m_value);
}

QString ModelOptionsModel::emptyText() const {
    // A configuration without models comes first, whatever the capability; only then does the text
    // depend on whether a capability is set.
    if (m_config.models.isEmpty())
        return GenerationTexts::addChannelFirst();
    return m_capability.isEmpty() ? GenerationTexts::noMatchingModel()
                                  : GenerationTexts::configureModelsAbove();
}

QVariantList ModelOptionsModel::tagList(const AiConfig &config, const QString &reference) {
    QVariantList tags;
    for (const ModelTag &tag : ModelDisplay::modelTags(config, reference)) {
        tags.append(QVariantMap{{QStringLiteral("text"), tag.text},
                                {QStringLiteral("color"), ModelDisplay::tagColor(tag.color)},
                                {QStringLiteral("desc"), tag.desc}});
    }
    return tags;
}

int ModelOptionsModel::indexOf(const QString &reference) const {
    // The match is exact. Rows hold trimmed references, so one with surrounding blanks gives -1.
    for (qsizetype row = 0; row < m_options.size(); ++row) {
        if (m_options.at(row).reference == reference)
            return int(row);
    }
    return -1;
}

QString ModelOptionsModel::referenceAt(int row) const {
    return row >= 0 && row < m_options.size() ? m_options.at(row).reference : QString();
}

int ModelOptionsModel::rowCount(const QModelIndex &parent) const {
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_options.size());
}

QVariant ModelOptionsModel::data(const QModelIndex &index, int role) const {
    // Rejects invalid, foreign and out-of-range indexes, which makes the at() below valid.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Option &option = m_options.at(index.row());
    switch (role) {
    case ReferenceRole:
        return option.reference;
    case LabelRole:
    case Qt::DisplayRole:
        return option.label;
    case IconSourceRole:
        return option.iconSource;
    case TagsRole:
        return option.tags;
    default:
        return {};
    }
}

QHash<int, QByteArray> ModelOptionsModel::roleNames() const {
    return {{ReferenceRole, "reference"},
            {LabelRole, "label"},
            {IconSourceRole, "iconSource"},
            {TagsRole, "tags"}};
}

// Updates the rows in place instead of resetting the model, so views can keep their state for rows
// that stay.
void ModelOptionsModel::rebuild() {
    QList<Option> next;
    const QStringList references = ModelReference::uniqueEntries(
        ModelSelection::selectableModelsByCapability(m_config, m_capability));
    for (const QString &reference : references) {
        next.append({reference, ModelDisplay::modelOptionLabel(m_config, reference),
                     ModelDisplay::providerIcon(reference), tagList(m_config, reference)});
    }

    // Rows common to the start and the end stay; only the middle is replaced.
    qsizetype prefix = 0;
    while (prefix < m_options.size() && prefix < next.size() &&
           m_options.at(prefix).reference == next.at(prefix).reference)
        ++prefix;
    qsizetype suffix = 0;
    // Leaving out the prefix keeps a row from being counted twice. With old and new both [a], the
    // prefix is 1 and the suffix must stay 0, or the removed count would be -1.
    while (suffix < m_options.size() - prefix && suffix < next.size() - prefix &&
           m_options.at(m_options.size() - 1 - suffix).reference ==
               next.at(next.size() - 1 - suffix).reference)
        ++suffix;

    // From [a, b, c, d] to [a, x, d], prefix and suffix are both 1: rows 1 to 2 are removed, then
    // one row is inserted at 1.
    const qsizetype removed = m_options.size() - prefix - suffix;
    if (removed > 0) {
        beginRemoveRows({}, int(prefix), int(prefix + removed - 1));
        m_options.remove(prefix, removed);
        endRemoveRows();
    }
    const qsizetype inserted = next.size() - prefix - suffix;
    if (inserted > 0) {
        beginInsertRows({}, int(prefix), int(prefix + inserted - 1));
        for (qsizetype i = 0; i < inserted; ++i)
            m_options.insert(prefix + i, next.at(prefix + i));
        endInsertRows();
    }
    // Both lists now hold the same references in the same order, so one row number fits both. Rows
    // that stayed may still have a new label, picture or tags from the configuration; inserted
    // ones are equal and pass.
    for (qsizetype row = 0; row < m_options.size(); ++row) {
        const Option &now = next.at(row);
        Option &kept = m_options[row];
        if (kept.label != now.label || kept.tags != now.tags || kept.iconSource != now.iconSource) {
            kept = now;
            emit dataChanged(index(int(row)), index(int(row)),
                             {Qt::DisplayRole, LabelRole, IconSourceRole, TagsRole});
        }
    }
    // Sent even when no row changed, since the current label and the empty text also depend on the
    // configuration and the capability.
    emit currentChanged();
}
