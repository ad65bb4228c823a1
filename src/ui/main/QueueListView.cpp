/*
 * Shows the queue model through a proxy that turns each row's picture number into a 16 x 16
 * pixmap. The model's per-row Selected flags and the view's selection are kept in step both ways:
 * followFlags copies flags into the view, selectionChanged copies the person's changes back, and
 * following_ stops each direction from echoing the other. Presses and keys record the row they
 * make current in pendingRow_, and reportPendingClick hands it to RowClicked once Qt has updated
 * the selection. Keys, mouse releases and double clicks also go to the list operations, which
 * decide when the popup opens.
 */
#include "ui/main/QueueListView.h"

#include <QStyle>

#include "queue/ListOperations.h"
#include "ui/main/ImageList.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <array>

namespace muralo {

// Only the decoration role is changed; a picture number outside 1..kImageListCount gives no
// picture. Each number's pixmap is made on first use and kept in cache_, indexed by the number
// itself.
QVariant QueueListPictures::data(const QModelIndex& index, int role) const {
    if (role != Qt::DecorationRole) return QIdentityProxyModel::data(index, role);
    const int n = QIdentityProxyModel::data(index, QueueList::IconRole).toInt();
    if (n < 1 || n > kImageListCount) return {};
    QPixmap& pm = cache_[size_t(n)];
    if (pm.isNull()) pm = ImageListPicture(n, 16);
    return pm;
}

QueueListView::QueueListView(QueueContext& context, QWidget* parent)
    : QTreeView(parent), c_(context) {
    setObjectName(QStringLiteral("lstQueue"));
    pictures_ = new QueueListPictures(this);
    pictures_->setSourceModel(&c_.list);
    setModel(pictures_);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true); // keeps scrolling through thousands of rows cheap
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setIconSize(QSize(16, 16));
    setSortingEnabled(false); // the model sorts itself, so row indexes stay the list's own
    header()->setStretchLastSection(false);
    header()->setSectionsClickable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    const QFontMetrics fm = fontMetrics();
    // The lambdas capture a copy of the view's font metrics, so the list measures text with the
    // font the view had when it was built.
    c_.view.TextWidth = [fm](const QString& t) { return fm.horizontalAdvance(t); };
    c_.view.CharWidth = [fm](QChar ch) { return fm.horizontalAdvance(ch); };

    popup_ = new QMenu(this);
    popup_->setObjectName(QStringLiteral("mnuQuePopup"));
    auto add = [this](const char* name, const QString& caption) {
        QAction* a = popup_->addAction(caption);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    popWallpaper_ = add("mnuPopWallpaper", QStringLiteral("&Wallpaper Now"));
    popSelectNone_ = add("mnuSelectNone", QStringLiteral("&Select None"));
    popEdit_ = add("mnuPopEdit", QStringLiteral("&Edit"));
    popDelete_ = add("mnuPopDelete", QStringLiteral("&Remove"));
    popup_->setDefaultAction(popWallpaper_);
    popEdit_->setVisible(false);
    connect(popWallpaper_, &QAction::triggered, this, [this] {
        if (c_.hooks.MakeChange) c_.hooks.MakeChange();
    });
    connect(popSelectNone_, &QAction::triggered, this, [this] { ClearSelection(c_); });
    connect(popEdit_, &QAction::triggered, this, &QueueListView::editRequested);
    connect(popDelete_, &QAction::triggered, this, &QueueListView::removeRequested);

    connect(&c_.list, &QueueList::selectionFlagsChanged, this, &QueueListView::followFlags);
    connect(&c_.list, &QueueList::columnWidthChanged, this, &QueueListView::applyColumnWidth);
    // After a reset the emptied-list width is checked first, then the column is sized from the
    // list's current width.
    connect(&c_.list, &QAbstractItemModel::modelReset, this, [this] {
        widthWhenEmptied();
        applyColumnWidth(c_.list.ColumnWidth());
    });
    connect(&c_.list, &QAbstractItemModel::rowsRemoved, this, &QueueListView::widthWhenEmptied);
    applyColumnWidth(c_.list.ColumnWidth());
}

void QueueListView::SetEditAvailable(bool available) {
    popEdit_->setVisible(available);
}

void QueueListView::ScrollToRow(int row) {
    if (row >= 1 && row <= c_.list.Count()) scrollTo(model()->index(row - 1, 0));
}

void QueueListView::applyColumnWidth(int twips) {
    // Twips become pixels by dividing by TwipsPerPixelX, held at 1 or more so a zero setting never
    // divides by zero; for example 3000 twips at 15 per pixel give 200 pixels plus the chrome. A
    // width of 0 or less leaves the column unchanged.
    const int tpp = std::max(1, c_.p.TwipsPerPixelX);
    // The width is the widest text's; the row's picture and the item's
    // margins come on top so no text is cut.
    const int chrome =
        iconSize().width() + 4 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 8;
    if (twips > 0) setColumnWidth(0, twips / tpp + chrome);
}

void QueueListView::widthWhenEmptied() {
    // An emptied list gets the column an empty queue opens with: the
    // widest row is gone, and so is the scroll bar it needed.
    if (c_.list.Count() != 0 || c_.view.ListWidth <= 0) return;
    // The column is the list's width less 50 pixels' worth of twips, never below 0: a 3000-twip
    // list at 15 twips per pixel gets 3000 - 750 = 2250.
    const int width = std::max(0, c_.view.ListWidth - 50 * c_.p.TwipsPerPixelX);
    if (width != c_.list.ColumnWidth()) c_.list.SetColumnWidth(width);
}

void QueueListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                const QList<int>& roles) {
    QTreeView::dataChanged(topLeft, bottomRight, roles);
    // A move arrow exchanges two rows' texts and pictures, one row after
    // the other; nothing else changes both at once.
    const bool exchange = topLeft.row() == bottomRight.row() && roles.contains(Qt::DisplayRole) &&
                          roles.contains(QueueList::IconRole);
    // Any other change drops a half-seen exchange, so a lone single-row change is never paired
    // with a later, unrelated one.
    if (!exchange) {
        exchanging_ = 0;
        return;
    }
    const int row = topLeft.row() + 1;
    if (exchanging_ == 0) {
        exchanging_ = row;
        return;
    }
    // The second matching change completes the pair, and both 1-based rows are handed on.
    const int first = exchanging_;
    exchanging_ = 0;
    followExchange(first, row);
}

// The focus goes with its image, so the next arrow key goes on from it.
void QueueListView::followExchange(int a, int b) {
    // Rows here are 1-based, 0 meaning no current row. The current row moves only if it was one of
    // the two: current 3 in an exchange of 3 and 4 becomes 4. NoUpdate leaves the selection alone,
    // and following_ keeps currentChanged from recording a click.
    const int current = currentIndex().isValid() ? currentIndex().row() + 1 : 0;
    const int to = current == a ? b : current == b ? a : 0;
    if (to == 0) return;
    following_ = true;
    selectionModel()->setCurrentIndex(model()->index(to - 1, 0), QItemSelectionModel::NoUpdate);
    following_ = false;
    if (c_.p.CurrentRow == current) c_.p.CurrentRow = to;
}

void QueueListView::followFlags() {
    following_ = true;
    QItemSelection sel;
    const int n = c_.list.Count();
    // Each run of consecutive selected rows becomes one range, so rows 2, 3, 4 and 7 give two
    // ranges instead of four.
    for (int i = 1; i <= n;) {
        if (!c_.list.Row(i).Selected) {
            ++i;
            continue;
        }
        int j = i;
        while (j < n && c_.list.Row(j + 1).Selected)
            ++j;
        sel.select(model()->index(i - 1, 0), model()->index(j - 1, 0));
        i = j + 1;
    }
    // With no selected flags the view's selection is cleared; otherwise ClearAndSelect replaces it
    // wholly.
    if (sel.isEmpty())
        selectionModel()->clearSelection();
    else
        selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
    following_ = false;
}

void QueueListView::selectionChanged(const QItemSelection& selected,
                                     const QItemSelection& deselected) {
    QTreeView::selectionChanged(selected, deselected);
    // Changes made by followFlags or followExchange are not written back. Ranges are 0-based,
    // while the list's rows are 1-based.
    if (following_) return;
    for (const QItemSelectionRange& r : deselected)
        for (int row = r.top(); row <= r.bottom(); ++row)
            c_.list.SetSelectedFromView(row + 1, false);
    for (const QItemSelectionRange& r : selected)
        for (int row = r.top(); row <= r.bottom(); ++row)
            c_.list.SetSelectedFromView(row + 1, true);
}

void QueueListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTreeView::currentChanged(current, previous);
    // Reported once the press or key has also updated the selection.
    if (!following_ && current.isValid()) pendingRow_ = current.row() + 1;
}

namespace {
ListKey KeyOf(int key) {
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return ListKey::Enter;
    case Qt::Key_Space:
        return ListKey::Space;
    case Qt::Key_Up:
        return ListKey::Up;
    case Qt::Key_Down:
        return ListKey::Down;
    default:
        return ListKey::Other;
    }
}
} // namespace

void QueueListView::reportPendingClick() {
    const int row = pendingRow_;
    pendingRow_ = 0;
    if (row > 0) RowClicked(c_, row);
}

void QueueListView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete) {
        event->ignore(); // the window's own command
        return;
    }
    const ListKey key = KeyOf(event->key());
    // The list operation sees the key before Qt moves the current row. Enter stops there; other
    // keys go on to the tree view and then report any row they made current.
    pendingRow_ = 0;
    ListKeyDown(c_, key);
    if (key == ListKey::Enter) {
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
    reportPendingClick();
}

void QueueListView::keyReleaseEvent(QKeyEvent* event) {
    QTreeView::keyReleaseEvent(event);
    // Auto-repeated releases are skipped, so a held key reports a single key up.
    if (event->isAutoRepeat() || event->key() == Qt::Key_Delete) return;
    ListKeyUp(c_, KeyOf(event->key()));
}

void QueueListView::mousePressEvent(QMouseEvent* event) {
    pendingRow_ = 0;
    const QModelIndex at = indexAt(event->position().toPoint());
    QTreeView::mousePressEvent(event);
    // A click on the row that is already current changes no current row,
    // and is still a row click.
    if (pendingRow_ == 0 && at.isValid()) pendingRow_ = at.row() + 1;
    reportPendingClick();
}

void QueueListView::mouseReleaseEvent(QMouseEvent* event) {
    QTreeView::mouseReleaseEvent(event);
    // ListMouseUp is told only whether the right button was released, and its result decides
    // whether the popup opens.
    if (ListMouseUp(c_, event->button() == Qt::RightButton))
        openPopup(event->globalPosition().toPoint());
}

void QueueListView::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeView::mouseDoubleClickEvent(event);
    ListDoubleClick(c_);
}

void QueueListView::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    // ListWidth is kept in twips; widthWhenEmptied derives the empty list's column from it.
    c_.view.ListWidth = width() * c_.p.TwipsPerPixelX;
}

void QueueListView::openPopup(const QPoint& globalPos) {
    auto enabled = [this](const char* name) {
        // A command missing from CommandEnabled counts as disabled, while Select None and Remove
        // are enabled every time the popup opens.
        const auto it = c_.view.CommandEnabled.find(QLatin1String(name));
        return it != c_.view.CommandEnabled.end() && it->second;
    };
    popWallpaper_->setEnabled(enabled("mnuPopWallpaper"));
    popEdit_->setEnabled(enabled("mnuPopEdit"));
    popSelectNone_->setEnabled(true);
    popDelete_->setEnabled(true);
    popup_->popup(globalPos);
}

} // namespace muralo
