#pragma once

#include "BoardPreviews.h"
#include "CanvasListModel.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <memory>

class CanvasStore;
class CanvasTransfer;

// The backend of the board list page (/canvas): the cards, their selection, the inline rename,
// the delete confirmation and bundle export and import with progress. The page only lays out.
class CanvasListController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    /// The cards.
    Q_PROPERTY(CanvasListModel *model READ model CONSTANT)
    /// The cards' miniatures of their boards.
    Q_PROPERTY(BoardPreviews *previews READ previews CONSTANT)
    /// False until the store has read its list; every header button waits for it.
    Q_PROPERTY(bool hydrated READ hydrated NOTIFY hydratedChanged)
    /// Why the stored list could not be read yet (it is being tried again); empty otherwise.
    Q_PROPERTY(QString restoreError READ restoreError NOTIFY restoreErrorChanged)
    /// Number of boards.
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    /// Number of selected cards.
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    /// Id of the card whose title is being edited, or "".
    Q_PROPERTY(QString renamingId READ renamingId NOTIFY renameChanged)
    /// The title being typed.
    Q_PROPERTY(QString renameDraft READ renameDraft WRITE setRenameDraft NOTIFY renameChanged)
    /// Number of boards awaiting confirmation; non-zero while the confirm dialog is open.
    Q_PROPERTY(int pendingDeleteCount READ pendingDeleteCount NOTIFY pendingDeleteChanged)
    /// "将删除 <N> 个画布，里面的节点和连线也会一起移除。"
    Q_PROPERTY(QString deleteConfirmText READ deleteConfirmText NOTIFY pendingDeleteChanged)
    /// True while an export or import runs.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    /// "正在导出画布…" or "正在导入画布…" while busy.
    Q_PROPERTY(QString busyText READ busyText NOTIFY busyChanged)
    /// Share done of the running export or import (0 to 1).
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)

public:
    /// Works on the program's canvas store.
    explicit CanvasListController(QObject *parent = nullptr);
    CanvasListController(CanvasStore *store, QObject *parent = nullptr);
    ~CanvasListController() override;

    CanvasListModel *model() const { return m_model.get(); }
    BoardPreviews *previews() const { return m_previews.get(); }
    bool hydrated() const;
    QString restoreError() const;
    int count() const;
    int selectedCount() const { return int(m_model->selectedIds().size()); }
    QString renamingId() const { return m_model->renamingId(); }
    QString renameDraft() const { return m_renameDraft; }
    void setRenameDraft(const QString &draft);
    int pendingDeleteCount() const { return int(m_pendingDelete.size()); }
    QString deleteConfirmText() const;
    bool busy() const;
    QString busyText() const { return m_busyText; }
    double progress() const;
    CanvasTransfer *transfer() const { return m_transfer.get(); }

    /// Creates "云雀工坊 <n>" and opens it.
    Q_INVOKABLE void createProject();
    /// Opens a board, unless its card is being renamed.
    Q_INVOKABLE void openProject(const QString &id);
    Q_INVOKABLE void setSelected(const QString &id, bool selected);
    Q_INVOKABLE QStringList selectedIds() const { return m_model->selectedIds(); }

    Q_INVOKABLE void startRename(const QString &id);
    Q_INVOKABLE void commitRename();
    Q_INVOKABLE void cancelRename();

    Q_INVOKABLE void requestDelete(const QStringList &ids);
    Q_INVOKABLE void requestDeleteSelected() { requestDelete(selectedIds()); }
    Q_INVOKABLE void requestDeleteAll() { requestDelete(m_model->ids()); }
    Q_INVOKABLE void confirmDelete();
    Q_INVOKABLE void cancelDelete();

    /// The suggested file name of a bundle of these boards.
    Q_INVOKABLE QString exportFileName(const QStringList &ids) const;
    /// Writes the boards to `path` (chosen in the save dialog); a toast tells the outcome.
    Q_INVOKABLE void exportProjects(const QStringList &ids, const QString &path);
    /// Adds the boards of the bundle at `path`; a toast tells the outcome.
    Q_INVOKABLE void importBundle(const QString &path);

signals:
    void hydratedChanged();
    void restoreErrorChanged();
    void countChanged();
    void selectionChanged();
    void renameChanged();
    void pendingDeleteChanged();
    void busyChanged();
    void progressChanged();
    /// The outcome of an export or import (for tests and the page).
    void transferFinished(bool ok, const QString &message);

private:
    QPointer<CanvasStore> m_store;
    std::unique_ptr<CanvasListModel> m_model;
    std::unique_ptr<BoardPreviews> m_previews;
    std::unique_ptr<CanvasTransfer> m_transfer;
    QString m_renameDraft;
    QStringList m_pendingDelete;
    QString m_busyText;
};
