#pragma once
// lstQueue: the queue list on screen. A report view with one column
// "File Name", several rows selectable, a 16 x 16 status picture per row.
// It shows the QueueList model, keeps the rows' selected flags in step with
// what the person selects, and turns clicks and keys into the list's
// operations. The right button opens the popup menu mnuQuePopup.

#include "queue/QueueContext.h"

#include <QIdentityProxyModel>
#include <QPixmap>
#include <QTreeView>
#include <array>

class QMenu;
class QAction;

namespace muralo {

// Adds each row's status picture (ImageList1) as its decoration.
class QueueListPictures : public QIdentityProxyModel {
    Q_OBJECT
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    mutable std::array<QPixmap, 12> cache_; // by picture number
};

class QueueListView : public QTreeView {
    Q_OBJECT
public:
    QueueListView(QueueContext& context, QWidget* parent = nullptr);

    QMenu* popupMenu() const { return popup_; }
    QAction* wallpaperNowAction() const { return popWallpaper_; }
    QAction* selectNoneAction() const { return popSelectNone_; }
    QAction* editAction() const { return popEdit_; }
    QAction* removeAction() const { return popDelete_; }

    // "&Edit" is offered only when the companion viewer was found.
    void SetEditAvailable(bool available);

    // Scrolls a row (1-based) into view.
    void ScrollToRow(int row);

signals:
    // The popup's "&Edit" and "&Remove", carried out by the window.
    void editRequested();
    void removeRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private:
    void followFlags();
    void applyColumnWidth(int twips);
    void followExchange(int a, int b);
    void widthWhenEmptied();
    void openPopup(const QPoint& globalPos);
    void reportPendingClick();

    QueueContext& c_;
    QueueListPictures* pictures_;
    QMenu* popup_;
    QAction* popWallpaper_;
    QAction* popSelectNone_;
    QAction* popEdit_;
    QAction* popDelete_;
    bool following_ = false; // applying the model's flags to the view
    int pendingRow_ = 0;     // row made current by the press or key under way
    int exchanging_ = 0;     // first row of two exchanging their images
};

} // namespace muralo
