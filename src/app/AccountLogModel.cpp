/*
 * Loads the account log page by page and turns each entry into ready-made display text. reload()
 * empties the list and asks for page 1; fetchMore() then adds one page at a time. Answers arrive
 * later, so each carries the generation it was asked under and is ignored once a reload has moved
 * on. The loading and end flags decide whether another page may be requested.
 */
#include "AccountLogModel.h"

#include "AppTexts.h"
#include "ServiceClient.h"
#include "ToastService.h"

#include <QDateTime>

AccountLogLine AccountLogLine::of(const AccountLogEntry &entry) {
    AccountLogLine line;
    if (!entry.consumeSourceDesc.isEmpty()) {
        line.title = entry.consumeSourceDesc;
        line.detail = entry.accountTypeDesc;
    } else {
        line.title = entry.accountTypeDesc.isEmpty() ? entry.accountType : entry.accountTypeDesc;
    }
    // Zero counts as a gain and shows a plus sign.
    line.gain = !(entry.amount < 0);
    // Only the plus is added by hand, as QString::number writes the minus itself: 30 gives "+30"
    // and -30 gives "-30", each before the suffix.
    line.amountText = (line.gain ? QStringLiteral("+") : QString()) +
                      QString::number(entry.amount, 'g', 12) + AppTexts::pointsSuffix();
    if (!entry.createdAt.isEmpty()) {
        // Tries the format with milliseconds first, then the one without. Text that fits neither
        // is shown unchanged.
        QDateTime at = QDateTime::fromString(entry.createdAt, Qt::ISODateWithMs);
        if (!at.isValid())
            at = QDateTime::fromString(entry.createdAt, Qt::ISODate);
        line.timeText = at.isValid()
                            ? at.toLocalTime().toString(QStringLiteral("yyyy/M/d HH:mm:ss"))
                            : entry.createdAt;
    }
    return line;
}

AccountLogModel::AccountLogModel(ServiceClient &client, QObject *parent)
    : QAbstractListModel(parent)
    , m_client(client) {}

AccountLogModel::~AccountLogModel() = default;

int AccountLogModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant AccountLogModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const AccountLogLine &line = m_lines.at(index.row());
    switch (role) {
    case TitleRole:
        return line.title;
    case DetailRole:
        return line.detail;
    case AmountTextRole:
        return line.amountText;
    case GainRole:
        return line.gain;
    case TimeTextRole:
        return line.timeText;
    default:
        return {};
    }
}

QHash<int, QByteArray> AccountLogModel::roleNames() const {
    return {{TitleRole, "title"},
            {DetailRole, "detail"},
            {AmountTextRole, "amountText"},
            {GainRole, "gain"},
            {TimeTextRole, "timeText"}};
}

bool AccountLogModel::canFetchMore(const QModelIndex &parent) const {
    // Until page 1 has arrived nothing more can be fetched, so a view can't start loading before
    // reload() is called.
    return !parent.isValid() && m_pagesLoaded > 0 && !m_atEnd && !m_loading;
}

void AccountLogModel::fetchMore(const QModelIndex &parent) {
    // m_pagesLoaded moves only on success, so after page 3 fails the next call asks for page 3
    // again.
    if (canFetchMore(parent))
        load(m_pagesLoaded + 1);
}

void AccountLogModel::reload() {
    // deleteLater() rather than immediate deletion, since reload() may be called while an answer
    // tied to this object is being delivered. The generation check covers answers that arrive
    // before it is gone.
    if (m_context)
        m_context.release()->deleteLater();
    if (!m_lines.isEmpty()) {
        beginResetModel();
        m_lines.clear();
        endResetModel();
        emit countChanged();
    }
    // Must change before load(1), which captures the new value for its answer.
    ++m_generation;
    m_pagesLoaded = 0;
    setLoading(false);
    setAtEnd(false);
    load(1);
}

void AccountLogModel::load(int page) {
    if (!m_context)
        m_context = std::make_unique<QObject>();
    setLoading(true);
    QObject *context = m_context.get();
    AccountApi(m_client).getAccountLogs(
        {page, kPageSize, {}}, context,
        [this, page, generation = m_generation](Result<QList<AccountLogEntry>> answer) {
            // Leaves every flag alone, because loading now belongs to the newer request.
            if (generation != m_generation)
                return;
            setLoading(false);
            if (!answer.ok()) {
                // The first page shows the empty state; a later one can be asked for again.
                if (page == 1)
                    setAtEnd(true);
                else
                    ToastService::instance()->error(answer.error());
                return;
            }
            const QList<AccountLogEntry> &entries = answer.value();
            // Settled before the rows arrive: views ask for more as soon as they see them.
            m_pagesLoaded = page;
            // A page of 19 is the last; a page of 20 may have a successor. If the log ends exactly
            // on a full page, one more request returns nothing and sets the flag.
            setAtEnd(entries.size() < kPageSize);
            if (!entries.isEmpty()) {
                // The last row is inclusive: with 20 lines held and 5 arriving, rows 20 to 24 are
                // inserted.
                beginInsertRows({}, int(m_lines.size()), int(m_lines.size() + entries.size() - 1));
                for (const AccountLogEntry &entry : entries)
                    m_lines.append(AccountLogLine::of(entry));
                endInsertRows();
                emit countChanged();
            }
        });
}

void AccountLogModel::setLoading(bool loading) {
    if (loading == m_loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

void AccountLogModel::setAtEnd(bool atEnd) {
    if (atEnd == m_atEnd)
        return;
    m_atEnd = atEnd;
    emit atEndChanged();
}
