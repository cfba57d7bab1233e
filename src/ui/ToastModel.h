#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The toasts on screen, oldest first. Roles (names as seen from QML):
//   id   (int)    unique per toast, used to dismiss it
//   kind (string) "success", "error", "warning" or "info"
//   text (string) the message shown to the user
class ToastModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, KindRole, TextRole };
    Q_ENUM(Role)

    struct Entry {
        int id = 0;
        QString kind;
        QString text;
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void append(const Entry &entry);
    bool remove(int id);
    const QList<Entry> &entries() const { return m_entries; }

signals:
    void countChanged();

private:
    QList<Entry> m_entries;
};
