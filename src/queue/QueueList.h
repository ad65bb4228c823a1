#pragma once
// The queue list lstQueue as a model: one row per queued image, with its
// text, status picture number, tag (the queue position as "0000") and
// selected flag, and the list's sorted flag. The logic changes it; the Qt
// view shows it and keeps its selection in step with the rows' flags.
//
// Row indexes in this interface are 1-based, as the list's helpers use them
// (FirstSelectedRow(1) is the first row); the Qt model side is 0-based.

#include <QAbstractListModel>
#include <QString>
#include <vector>

namespace muralo {

struct QueueRow {
    QString Text;
    int Icon = 0; // ImageList1 picture number: 1, 2, 3, 4 or 11
    QString Tag;  // queue position, four digits
    bool Selected = false;
    QString SortKey; // Text case-folded, filled when the list sorts

    int Position() const { return Tag.toInt(); }
};

// "0007" for 7.
QString PositionTag(int position);
// The key a sorted list orders a row text by: the text case-folded.
QString SortKeyOf(const QString& text);

class QueueList : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IconRole = Qt::UserRole + 1, TagRole, SelectedRole };

    explicit QueueList(QObject* parent = nullptr);

    // Qt model side (0-based rows).
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Rows, 1-based.
    int Count() const { return int(rows_.size()); }
    const QueueRow& Row(int i) const { return rows_[size_t(i - 1)]; }
    // The row whose tag is the position, 0 when none.
    int RowOfPosition(int position) const;

    // Removes every row.
    void Clear();
    // Replaces all rows at once (a fill); sorts them when the list is
    // sorted, unless they come inNameOrder: already as the sort leaves them,
    // their sort keys filled.
    void ReplaceRows(std::vector<QueueRow> rows, bool inNameOrder = false);
    // Adds a row; a sorted list puts it in its sorted place. Returns its index.
    int AddRow(const QString& text, int icon, int position);
    void RemoveRow(int i);
    void SetRowTag(int i, int position);
    void SetRowIcon(int i, int icon);
    void SetRowText(int i, const QString& text);
    // Exchanges the texts and pictures of two rows; their tags stay.
    void ExchangeRows(int a, int b);

    // Selection flags. The view reports the person's selection with
    // SetSelectedFromView (no signal back); the logic's changes emit
    // selectionFlagsChanged so the view can follow.
    void SetSelected(int i, bool selected);
    void DeselectAll();
    void SetSelectedFromView(int i, bool selected);

    // FirstSelectedRow(i): the first selected row at or after i, or -1.
    int FirstSelectedRow(int from) const;
    // LastSelectedRow(i): the last selected row at or before i, or -1; an i
    // above the row count is first lowered to it, in the caller's variable.
    int LastSelectedRow(int& from) const;
    bool SeveralSelected() const;
    int SelectedCount() const;

    // Sorting by row text, without regard to case; stable for equal texts.
    bool Sorted() const { return sorted_; }
    void SetSorted(bool sorted);

    // The single column's width in twips, set by a fill or an added row.
    int ColumnWidth() const { return columnWidth_; }
    void SetColumnWidth(int twips);

signals:
    void selectionFlagsChanged();
    void columnWidthChanged(int twips);
    void sortedChanged(bool sorted);

private:
    void sortRows();
    void fillSortKeys();
    void emitRowChanged(int i, const QList<int>& roles);

    std::vector<QueueRow> rows_;
    bool sorted_ = false;
    int columnWidth_ = 0;
};

} // namespace muralo
