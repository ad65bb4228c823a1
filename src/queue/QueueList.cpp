/*
 * Keeps the queue's rows in a vector and exposes them to Qt views as a flat list model, with
 * 1-based row numbers for the program's own calls and 0-based ones for Qt. Every change to the
 * rows goes through a matching Qt notification: a reset for fills, insert and remove signals for
 * single rows, dataChanged for edited fields, and a layout change for sorting. Sorting compares
 * case-folded keys that are stored on each row. The fill, add and edit paths create or refresh
 * these keys. The selected flags live in the rows, and selectionFlagsChanged tells the view when
 * the program has changed them.
 */
#include "queue/QueueList.h"

#include <algorithm>

namespace muralo {

// Produces a four-digit, zero-padded tag. For 1234 the digits are 1234/1000=1, 1234/100%10=2,
// 1234/10%10=3 and 1234%10=4, which gives "1234". Values outside 0..9999 go through QString::arg
// with a minimum width of four.
QString PositionTag(int position) {
    // Written digit by digit: a fill makes one for every row.
    if (position >= 0 && position <= 9999) {
        const char16_t digits[4] = {
            char16_t(u'0' + position / 1000), char16_t(u'0' + position / 100 % 10),
            char16_t(u'0' + position / 10 % 10), char16_t(u'0' + position % 10)};
        return QString(reinterpret_cast<const QChar*>(digits), 4);
    }
    return QStringLiteral("%1").arg(position, 4, 10, QChar(u'0'));
}

// The text case-folded, as QString::toCaseFolded folds it; plain ASCII
// (where folding only lowers A to Z) without the Unicode tables.
QString SortKeyOf(const QString& text) {
    // A character at or above 0x80 abandons this buffer and folds the whole text with Qt.
    // Otherwise "Beach.JPG" becomes "beach.jpg".
    QString folded(text.size(), Qt::Uninitialized);
    auto* out = reinterpret_cast<char16_t*>(folded.data());
    const auto* in = reinterpret_cast<const char16_t*>(text.constData());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t ch = in[i];
        if (ch >= 0x80) return text.toCaseFolded();
        out[i] = ch >= u'A' && ch <= u'Z' ? char16_t(ch + (u'a' - u'A')) : ch;
    }
    return folded;
}

namespace {

// Compares UTF-16 code units of the stored keys. The keys must already be filled, which callers
// ensure before any sort or search.
bool RowLess(const QueueRow& a, const QueueRow& b) {
    return a.SortKey < b.SortKey;
}
} // namespace

QueueList::QueueList(QObject* parent) : QAbstractListModel(parent) {}

int QueueList::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant QueueList::data(const QModelIndex& index, int role) const {
    // Rows outside the vector give an empty QVariant instead of indexing past the end.
    if (!index.isValid() || index.row() < 0 || index.row() >= int(rows_.size())) return {};
    const QueueRow& r = rows_[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    // The tooltip shows the same text as the row, so a long path that is cut off in the column can
    // still be read.
    case Qt::ToolTipRole:
        return r.Text;
    case IconRole:
        return r.Icon;
    case TagRole:
        return r.Tag;
    case SelectedRole:
        return r.Selected;
    default:
        return {};
    }
}

QVariant QueueList::headerData(int section, Qt::Orientation orientation, int role) const {
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return QStringLiteral("File Name");
    return {};
}

// Scans linearly and compares tag strings, not numbers. It returns a 1-based row, or 0 when no row
// has that position.
int QueueList::RowOfPosition(int position) const {
    const QString tag = PositionTag(position);
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].Tag == tag) return int(i) + 1;
    return 0;
}

void QueueList::Clear() {
    // An empty list sends no reset, so views are not reset for nothing.
    if (rows_.empty()) return;
    beginResetModel();
    rows_.clear();
    endResetModel();
}

void QueueList::ReplaceRows(std::vector<QueueRow> rows, bool inNameOrder) {
    beginResetModel();
    rows_ = std::move(rows);
    // With inNameOrder the rows are taken as they come, and their keys are not filled here.
    if (sorted_ && !inNameOrder) {
        fillSortKeys();
        std::stable_sort(rows_.begin(), rows_.end(), RowLess);
    }
    endResetModel();
    // The new rows bring their own Selected flags, so the view must re-read them.
    emit selectionFlagsChanged();
}

int QueueList::AddRow(const QString& text, int icon, int position) {
    QueueRow r{text, icon, PositionTag(position), false, SortKeyOf(text)};
    auto at = rows_.end();
    // upper_bound places the row after any rows with an equal key, the same order stable_sort
    // would give. With keys a, b, b, c, a new "b" goes to index 3, and the function returns 4. An
    // unsorted list appends.
    if (sorted_) at = std::upper_bound(rows_.begin(), rows_.end(), r, RowLess);
    const int i = int(at - rows_.begin());
    beginInsertRows({}, i, i);
    rows_.insert(at, std::move(r));
    endInsertRows();
    return i + 1;
}

void QueueList::RemoveRow(int i) {
    // Out-of-range numbers are ignored. The 1-based i is turned into Qt's 0-based row.
    if (i < 1 || i > Count()) return;
    beginRemoveRows({}, i - 1, i - 1);
    rows_.erase(rows_.begin() + (i - 1));
    endRemoveRows();
}

// Takes a 1-based row and turns it into the single-cell range that dataChanged expects.
void QueueList::emitRowChanged(int i, const QList<int>& roles) {
    const QModelIndex idx = index(i - 1);
    emit dataChanged(idx, idx, roles);
}

void QueueList::SetRowTag(int i, int position) {
    if (i < 1 || i > Count()) return;
    rows_[size_t(i - 1)].Tag = PositionTag(position);
    emitRowChanged(i, {TagRole});
}

void QueueList::SetRowIcon(int i, int icon) {
    if (i < 1 || i > Count()) return;
    rows_[size_t(i - 1)].Icon = icon;
    emitRowChanged(i, {IconRole, Qt::DecorationRole});
}

void QueueList::SetRowText(int i, const QString& text) {
    if (i < 1 || i > Count()) return;
    auto& r = rows_[size_t(i - 1)];
    r.Text = text;
    // The key is kept matched to the text. The row is not moved.
    r.SortKey = SortKeyOf(text);
    emitRowChanged(i, {Qt::DisplayRole});
}

void QueueList::ExchangeRows(int a, int b) {
    if (a < 1 || b < 1 || a > Count() || b > Count() || a == b) return;
    auto& ra = rows_[size_t(a - 1)];
    auto& rb = rows_[size_t(b - 1)];
    // Only the text, the key and the icon move, so each row keeps its tag and its Selected flag.
    std::swap(ra.Text, rb.Text);
    std::swap(ra.SortKey, rb.SortKey);
    std::swap(ra.Icon, rb.Icon);
    emitRowChanged(a, {Qt::DisplayRole, IconRole, Qt::DecorationRole});
    emitRowChanged(b, {Qt::DisplayRole, IconRole, Qt::DecorationRole});
}

void QueueList::SetSelected(int i, bool selected) {
    // No signal when the flag is unchanged, so the view is not asked to re-sync for nothing.
    if (i < 1 || i > Count() || rows_[size_t(i - 1)].Selected == selected) return;
    rows_[size_t(i - 1)].Selected = selected;
    emit selectionFlagsChanged();
}

void QueueList::DeselectAll() {
    for (auto& r : rows_)
        r.Selected = false;
    // Emits even when no row was selected.
    emit selectionFlagsChanged();
}

// Sends no signal, so a selection the view reports is not echoed back to the view.
void QueueList::SetSelectedFromView(int i, bool selected) {
    if (i < 1 || i > Count()) return;
    rows_[size_t(i - 1)].Selected = selected;
}

int QueueList::FirstSelectedRow(int from) const {
    // A start below 1 is clamped to 1. The function returns -1 when no row from there on is
    // selected.
    for (int i = std::max(from, 1); i <= Count(); ++i)
        if (rows_[size_t(i - 1)].Selected) return i;
    return -1;
}

int QueueList::LastSelectedRow(int& from) const {
    if (from > Count()) from = Count();
    // A start below 1 skips the loop and returns -1.
    for (int i = from; i >= 1; --i)
        if (rows_[size_t(i - 1)].Selected) return i;
    return -1;
}

bool QueueList::SeveralSelected() const {
    int n = 0;
    for (const auto& r : rows_)
        if (r.Selected && ++n > 1) return true;
    return false;
}

int QueueList::SelectedCount() const {
    return int(
        std::count_if(rows_.begin(), rows_.end(), [](const QueueRow& r) { return r.Selected; }));
}

void QueueList::SetSorted(bool sorted) {
    if (sorted_ == sorted) return;
    sorted_ = sorted;
    // Turning sorting off leaves the current order as it is.
    if (sorted_) sortRows();
    emit sortedChanged(sorted_);
}

// Sorts a list of indexes and then moves the rows once. For texts "b", "A", "c" the keys are b, a,
// c and the order is [1,0,2]. That gives newRowOf[1]=0, newRowOf[0]=1 and newRowOf[2]=2, so a
// persistent index on old row 0 moves to row 1.
void QueueList::sortRows() {
    // Qt needs this signal before the rows change, and layoutChanged only after the persistent
    // indexes have been moved.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    fillSortKeys();
    std::vector<int> order(rows_.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return RowLess(rows_[size_t(a)], rows_[size_t(b)]); });
    std::vector<QueueRow> sorted;
    sorted.reserve(rows_.size());
    std::vector<int> newRowOf(rows_.size());
    for (size_t n = 0; n < order.size(); ++n) {
        newRowOf[size_t(order[n])] = int(n);
        sorted.push_back(std::move(rows_[size_t(order[n])]));
    }
    rows_ = std::move(sorted);
    // Indexes the view holds (its current row) follow their rows.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& i : before)
        after << (i.isValid() ? index(newRowOf[size_t(i.row())], i.column()) : QModelIndex());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    // The Selected flags moved with their rows, so the view must reselect to match.
    emit selectionFlagsChanged();
}

void QueueList::fillSortKeys() {
    // Fills only keys that are empty, trusting keys that are already set. An empty text keeps an
    // empty key.
    for (auto& r : rows_)
        if (r.SortKey.isEmpty() && !r.Text.isEmpty()) r.SortKey = SortKeyOf(r.Text);
}

void QueueList::SetColumnWidth(int twips) {
    columnWidth_ = twips;
    // Emits even when the width is unchanged.
    emit columnWidthChanged(twips);
}

} // namespace muralo
