#pragma once

#include "AccountApi.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>
#include <memory>

class ServiceClient;

// One movement of points as the list "最近流水" shows it.
struct AccountLogLine {
    /// consumeSourceDesc, else accountTypeDesc, else accountType.
    QString title;
    /// accountTypeDesc under a consumeSourceDesc; else empty.
    QString detail;
    /// "+30 分" or "-30 分".
    QString amountText;
    /// The amount is 0 or more (green); else red.
    bool gain = true;
    /// createdAt as local date and time on a 24-hour clock; empty when missing.
    QString timeText;

    static AccountLogLine of(const AccountLogEntry &entry);
};

// The account log, newest first, 20 entries a page. reload() starts again from page 1; fetchMore()
// adds the next page while the last one was full. A failed first page leaves the list empty.
class AccountLogModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the user centre")

    /// A page is being fetched.
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    /// The last page fetched was not full: there is nothing more.
    Q_PROPERTY(bool atEnd READ atEnd NOTIFY atEndChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    static constexpr int kPageSize = 20;

    enum Role {
        TitleRole = Qt::UserRole + 1, ///< main line
        DetailRole,                   ///< second line, may be empty
        AmountTextRole,               ///< signed amount with " 分"
        GainRole,                     ///< true for 0 or more
        TimeTextRole,                 ///< local date and time, may be empty
    };

    explicit AccountLogModel(ServiceClient &client, QObject *parent = nullptr);
    ~AccountLogModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    bool loading() const { return m_loading; }
    bool atEnd() const { return m_atEnd; }

    /// Drops the list and fetches page 1.
    Q_INVOKABLE void reload();
    /// Fetches the next page ("加载更多").
    Q_INVOKABLE void loadMore() { fetchMore({}); }

signals:
    void loadingChanged();
    void atEndChanged();
    void countChanged();

private:
    void load(int page);
    void setLoading(bool loading);
    void setAtEnd(bool atEnd);

    ServiceClient &m_client;
    QList<AccountLogLine> m_lines;
    int m_pagesLoaded = 0;
    bool m_loading = false;
    bool m_atEnd = false;
    // Bumped by reload(), so that an answer for the dropped list is ignored.
    quint64 m_generation = 0;
    // The requests of the current list; dropping it aborts them.
    std::unique_ptr<QObject> m_context;
};
