/*
 * Shows one row per file, each row with a name and a close button drawn at its right end. Each
 * row's DownloadListItem is created on the heap by AddItem and kept as the row's item data;
 * DeleteItemAt, FreeAll and OnDeleteKey free it. The current row is tracked by the record's id in
 * m_nCurrentId, not by its index, so it still finds the right row after rows above it are deleted.
 * Clicks, double-clicks on the name and painting a row as selected make that row current. DrawRow
 * stores each button's rectangle in the record at paint time, so the press and release handlers
 * test against where the button was last drawn.
 */
#include "kvostudio/libskin/downloadskinlistctrl.h"

#include "kvostudio/libskin/skinbitmap.h"
#include "kvostudio/libskin/skinmanifest.h"
#include "kvostudio/playercommand.h"

using namespace platform;

namespace {

constexpr int kCellIndent = 5;
constexpr int kButtonIndent = 20;
// The button sits this far left of the client's right edge and below the
// row's top.
constexpr int kButtonRight = 20;
constexpr int kButtonTop = 5;

}  // namespace

CDownloadSkinListCtrl::CDownloadSkinListCtrl()
{
    // The three indexes match the look chosen in DrawCell: nState 0 uses image 0, nState 1 uses
    // image 1, and any other value uses image 2.
    m_bmpClose[0] = LoadSkinBitmap(skin::kBtnClose);
    m_bmpClose[1] = LoadSkinBitmap(skin::kBtnCloseOver);
    m_bmpClose[2] = LoadSkinBitmap(skin::kBtnClosePress);
    // Each source rectangle covers the whole kButtonSize square (11 by 11) of its image.
    for (int i = 0; i < 3; ++i)
        m_rcSource[i] = {0, 0, kButtonSize, kButtonSize};
}

CDownloadSkinListCtrl::~CDownloadSkinListCtrl()
{
    DestroyWindow();
    // FreeAll ends with DeleteAllItems, so if OnDestroy has already run, this call finds no rows
    // and frees nothing.
    FreeAll();
}

void CDownloadSkinListCtrl::Init()
{
    InitList();
    // Init resets the source rectangles after the base list is set up, as the constructor does.
    for (int i = 0; i < 3; ++i)
        m_rcSource[i] = {0, 0, kButtonSize, kButtonSize};
}

int CDownloadSkinListCtrl::AddItem(const std::string& fileName, const std::string& subject, const std::string& artist,
                                   const std::string& fid, const std::string& downUrl)
{
    // Inserting at the current count appends the row at the end.
    const int row = InsertItem(GetItemCount(), fileName);
    if (row < 0)
        return -1;
    auto* item = new DownloadListItem;
    // The id is incremented before use, so the first id is 1 and 0 never names a row.
    item->nId = ++m_nNextId;
    item->strFileName = fileName;
    item->strSubject = subject;
    item->strArtist = artist;
    item->strFid = fid;
    item->strDownUrl = downUrl;
    item->strLabel = fileName;
    // The data holds the ListRowState base pointer, which ItemAt and DrawRow cast back to
    // DownloadListItem.
    SetItemData(row, reinterpret_cast<uintptr_t>(static_cast<ListRowState*>(item)));
    return row;
}

DownloadListItem* CDownloadSkinListCtrl::ItemAt(int row) const
{
    // Callers below pass -1 when there is no current row and treat a null result as no record.
    return static_cast<DownloadListItem*>(RecordAt(row));
}

int CDownloadSkinListCtrl::DeleteItemAt(int row)
{
    if (row < 0 || row >= GetItemCount())
        return 0;
    // The record is freed and the data cleared before the row goes, so a paint in between cannot
    // reach a freed record.
    delete ItemAt(row);
    SetItemData(row, 0);
    return DeleteItem(row) ? 1 : 0;
}

void CDownloadSkinListCtrl::FreeAll()
{
    for (int row = 0; row < GetItemCount(); ++row) {
        delete ItemAt(row);
        SetItemData(row, 0);
    }
    DeleteAllItems();
}

int CDownloadSkinListCtrl::GetCurrentRow() const
{
    // This is a linear search by id. It gives -1 when the current id is 0 or its row was deleted.
    for (int row = 0; row < GetItemCount(); ++row)
        if (const DownloadListItem* item = ItemAt(row); item && item->nId == m_nCurrentId)
            return row;
    return -1;
}

int CDownloadSkinListCtrl::GetFocusedRow() const
{
    for (int row = 0; row < GetItemCount(); ++row)
        if (GetItemState(row, LVIS_FOCUSED))
            return row;
    return -1;
}

void CDownloadSkinListCtrl::SelectFocusedRow()
{
    const int row = GetFocusedRow();
    if (row < 0)
        return;
    // Row -1 clears the selection on every row, so the focused row ends up the only selected one.
    SetItemState(-1, 0, LVIS_SELECTED);
    SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
}

std::string CDownloadSkinListCtrl::GetItemFid(int row) const
{
    const DownloadListItem* item = ItemAt(row);
    return item ? item->strFid : std::string();
}

std::string CDownloadSkinListCtrl::GetCurrentFid() const
{
    const DownloadListItem* item = ItemAt(GetCurrentRow());
    return item ? item->strFid : std::string();
}

std::string CDownloadSkinListCtrl::GetCurrentDownUrl() const
{
    const DownloadListItem* item = ItemAt(GetCurrentRow());
    return item ? item->strDownUrl : std::string();
}

std::string CDownloadSkinListCtrl::GetCurrentFileName() const
{
    const int row = GetCurrentRow();
    // With no current row this falls back to row 0; on an empty list the item is null and the
    // result is empty.
    const DownloadListItem* item = ItemAt(row >= 0 ? row : 0);
    return item ? item->strFileName : std::string();
}

void CDownloadSkinListCtrl::HideScrollbar()
{
    m_scrollbar.ShowWindow(SW_HIDE);
}

void CDownloadSkinListCtrl::DrawRow(DC& dc, const ListItemDraw& item, ListRowState& record)
{
    auto& file = static_cast<DownloadListItem&>(record);
    // A row painted selected becomes the current one.
    if (item.selected) {
        dc.SetTextColor(kCurrentText);
        // Painting sets the current row, so a selection moved from the keyboard becomes current at
        // the next repaint.
        m_nCurrentId = file.nId;
    } else {
        dc.SetTextColor(kText);
    }
    // The first call writes column 0's text; the second skips text and places and paints the close
    // button on the row.
    DrawCell(dc, item, file, 0, 0);
    DrawCell(dc, item, file, 1, 1);
    // The focus mark shows only while the list holds the focus, inset one pixel at the top and
    // bottom.
    if (item.focused && GetFocus() == this)
        dc.DrawFocusRect({item.rect.left, item.rect.top + 1, item.rect.right, item.rect.bottom - 1});
}

void CDownloadSkinListCtrl::DrawCell(DC& dc, const ListItemDraw& item, DownloadListItem& record, int col, int pass)
{
    Rect cell;
    if (!GetSubItemRect(item.row, col, &cell))
        return;
    // For example, a cell starting at 0 starts its content at 5, or at 25 for column 1.
    cell.left += kCellIndent;
    if (col == 1)
        cell.left += kButtonIndent;
    if (pass == 0) {
        const std::string text = GetItemText(item.row, col);
        if (col == 0)
            DrawFittedText(dc, text, cell, &record.bTextCut);
        else
            dc.DrawText(text, cell, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        return;
    }
    const int right = GetClientRect().right;
    // The button is measured from the client's right edge, not from the cell. With client right
    // 300 and row top 40, it sits at {280, 45, 291, 56}.
    record.rcButton = {right - kButtonRight, cell.top + kButtonTop, right - kButtonRight + kButtonSize,
                       cell.top + kButtonTop + kButtonSize};
    const int look = record.nState == 0 ? 0 : record.nState == 1 ? 1 : 2;
    const Bitmap& image = m_bmpClose[look];
    if (!image.IsNull())
        dc.TransparentBlt(record.rcButton, image, m_rcSource[look], kSkinKeyColour);
}

void CDownloadSkinListCtrl::ReleaseCloseButton(Point p)
{
    int row = -1;
    if (!ReleaseRowButton(p, &row))
        return;
    if (Window* parent = GetParent())
        parent->SendMessage(WM_PLAYER_COMMAND, ID_CMD_ROW_CLOSE, row);
    Invalidate(false);
}

const MessageMap* CDownloadSkinListCtrl::GetMessageMap() const
{
    using M = MessageMap;
    static const M map(CSkinListBase::GetMessageMap(), {
        M::On(WM_LBUTTONDOWN, &CDownloadSkinListCtrl::OnLButtonDown),
        M::On(WM_LBUTTONUP, &CDownloadSkinListCtrl::OnLButtonUp),
        M::On(WM_RBUTTONDOWN, &CDownloadSkinListCtrl::OnRButtonDown),
        M::On(WM_LBUTTONDBLCLK, &CDownloadSkinListCtrl::OnLButtonDblClk),
        M::On(WM_DESTROY, &CDownloadSkinListCtrl::OnDestroy),
        M::On(WM_SETFOCUS, &CDownloadSkinListCtrl::OnSetFocus),
    });
    return &map;
}

LRESULT CDownloadSkinListCtrl::OnLButtonDown(const Message& m)
{
    const Point p = PointFromLParam(m.lParam);
    // A press on a button is consumed without Default, so the selection and the current row stay
    // as they were.
    if (PressRowButton(p))
        return 0;
    if (const DownloadListItem* item = ItemAt(HitTest(p)))
        m_nCurrentId = item->nId;
    Invalidate(false);
    return Default();
}

LRESULT CDownloadSkinListCtrl::OnLButtonUp(const Message& m)
{
    ReleaseCloseButton(PointFromLParam(m.lParam));
    return Default();
}

LRESULT CDownloadSkinListCtrl::OnRButtonDown(const Message& m)
{
    // A right press lets the list act first, then releases any pressed close button under the
    // pointer.
    const LRESULT r = Default();
    ReleaseCloseButton(PointFromLParam(m.lParam));
    return r;
}

LRESULT CDownloadSkinListCtrl::OnLButtonDblClk(const Message& m)
{
    const CellHit hit = HitTestCell(PointFromLParam(m.lParam));
    // Only a double-click on the name column changes the current row.
    if (hit.col == 0) {
        if (const DownloadListItem* item = ItemAt(hit.row))
            m_nCurrentId = item->nId;
        Invalidate(false);
    }
    return Default();
}

void CDownloadSkinListCtrl::OnDeleteKey()
{
    // After a row is deleted the rows below it move up one. Searching again from row - 1 checks
    // the index just freed: with rows 2 and 3 selected, deleting 2 moves old row 3 to 2, and
    // GetNextSelected(1) finds it.
    for (int row = GetNextSelected(-1); row >= 0; row = GetNextSelected(row - 1)) {
        if (const DownloadListItem* item = ItemAt(row); item && item->nId == m_nCurrentId)
            m_nCurrentId = 0;
        DeleteItemAt(row);
    }
}

LRESULT CDownloadSkinListCtrl::OnSetFocus(const Message&)
{
    // Reached by Tab with no row focused yet: the mark needs a row to show on.
    if (GetItemCount() > 0 && GetFocusedRow() < 0) {
        const int selected = GetFirstSelected();
        // The focus goes to the first selected row, or to row 0 when none is selected.
        SetItemState(selected >= 0 ? selected : 0, LVIS_FOCUSED, LVIS_FOCUSED);
    }
    return Default();
}

LRESULT CDownloadSkinListCtrl::OnDestroy(const Message&)
{
    m_toolTip.Destroy();
    // Records are freed while the rows still exist, before the window goes.
    FreeAll();
    return Default();
}
