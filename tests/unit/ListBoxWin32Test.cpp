// The list batch and the cursor on the real controls: a batch leaves the
// lines, their order and their selection as line-by-line changes do, draws
// nothing while it is open, and leaves the control drawn (scroll bar
// included) when it closes or when a box goes up over it.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ListBox.h"
#include "platform/win32/Cursor_win.h"
#include "platform/win32/ListBox_win.h"

namespace tarnwick {
namespace {

LRESULT CALLBACK HostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void Pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// A shown window holding one list box styled as the main window's.
struct ShownList {
  HWND host = nullptr;
  HWND list = nullptr;
  ShownList() {
    static const ATOM atom = [] {
      WNDCLASSW type{};
      type.lpfnWndProc = HostProc;
      type.hInstance = GetModuleHandleW(nullptr);
      type.lpszClassName = L"TarnwickListTestHost";
      type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
      return RegisterClassW(&type);
    }();
    host = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(atom)), L"list", WS_OVERLAPPEDWINDOW,
                           20, 20, 320, 260, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    list = CreateWindowExW(WS_EX_CLIENTEDGE, L"LISTBOX", L"",
                           WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY | LBS_SORT | LBS_MULTIPLESEL |
                               LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT,
                           10, 10, 200, 150, host, nullptr, GetModuleHandleW(nullptr), nullptr);
    ShowWindow(host, SW_SHOWNORMAL);
    UpdateWindow(host);
    Pump();
  }
  ~ShownList() { DestroyWindow(host); }

  // Something changed on it has not been drawn yet.
  bool WaitsToBeDrawn() const { return GetUpdateRect(list, nullptr, FALSE) != FALSE; }
  int ScrollMax() const {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE;
    GetScrollInfo(list, SB_VERT, &info);
    return info.nMax;
  }
  std::vector<std::u16string> Lines() const {
    const Win32ListBox box(list);
    std::vector<std::u16string> lines;
    for (int i = 0; i < box.GetCount(); ++i) lines.push_back(box.GetText(i));
    return lines;
  }
  std::vector<std::u16string> Selected() const {
    const Win32ListBox box(list);
    std::vector<std::u16string> lines;
    for (int i = 0; i < box.GetCount(); ++i) {
      if (box.GetSel(i)) lines.push_back(box.GetText(i));
    }
    return lines;
  }
};

std::u16string Line(int n) {
  const std::string text = "Line" + std::to_string((n * 37) % 101);  // not in sorted order
  return std::u16string(text.begin(), text.end());
}

// The same changes, once line by line and once in a batch.
void Change(ListBoxRef& list) {
  for (int i = 0; i < 80; ++i) list.AddString(Line(i));
  list.DeleteString(3);
  list.AddString(u"LINE0");  // equal to "Line0" but for case
}

TEST(ListBoxWin32Test, ABatchChangesWhatLineByLineChangesAndDrawsOnceAtTheEnd) {
  ShownList byLine;
  ShownList batched;
  Win32ListBox byLineBox(byLine.list);
  Win32ListBox batchedBox(batched.list);
  ListBoxRef byLineRef;
  ListBoxRef batchedRef;
  byLineRef.Bind(&byLineBox);
  batchedRef.Bind(&batchedBox);
  for (ListBoxRef* list : {&byLineRef, &batchedRef}) {
    list->AddString(u"m");
    list->AddString(u"c");
    SendMessageW(list == &byLineRef ? byLine.list : batched.list, LB_SETSEL, TRUE, 1);  // "m"
  }
  Pump();
  ASSERT_FALSE(batched.WaitsToBeDrawn());

  Change(byLineRef);
  EXPECT_TRUE(byLine.WaitsToBeDrawn());  // each change asks to be drawn
  {
    const ListBatch batch(batchedRef);
    Change(batchedRef);
    EXPECT_FALSE(batched.WaitsToBeDrawn());
  }
  EXPECT_FALSE(batched.WaitsToBeDrawn());  // drawn as the batch closed
  Pump();
  EXPECT_EQ(batched.Lines(), byLine.Lines());
  EXPECT_EQ(batched.Selected(), (std::vector<std::u16string>{u"m"}));
  EXPECT_EQ(byLine.Selected(), batched.Selected());
  EXPECT_EQ(batched.ScrollMax(), byLine.ScrollMax());
  EXPECT_EQ(batched.ScrollMax(), static_cast<int>(batched.Lines().size()) - 1);
}

TEST(ListBoxWin32Test, ABoxMidBatchHasTheListDrawnBehindIt) {
  ShownList shown;
  Win32ListBox box(shown.list);
  ListBoxRef list;
  list.Bind(&box);
  {
    const ListBatch batch(list);
    for (int i = 0; i < 40; ++i) list.AddString(Line(i));
    {
      const ListDrawnMeanwhile boxUp(list);
      EXPECT_FALSE(shown.WaitsToBeDrawn());
      EXPECT_EQ(shown.ScrollMax(), 39);  // the scroll bar knows every line so far
    }
    for (int i = 40; i < 60; ++i) list.AddString(Line(i));
    EXPECT_FALSE(shown.WaitsToBeDrawn());
  }
  EXPECT_FALSE(shown.WaitsToBeDrawn());
  EXPECT_EQ(shown.ScrollMax(), 59);
}

TEST(CursorWin32Test, WaitWhileBusyTheFormerCursorWhileAnsweringAndAfterwards) {
  const HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
  const HCURSOR cross = LoadCursorW(nullptr, IDC_CROSS);
  const HCURSOR outside = SetCursor(cross);
  {
    Win32Cursor cursor;
    {
      const WaitCursor busy(cursor);
      EXPECT_EQ(GetCursor(), wait);
      {
        const NormalCursor answering(cursor);
        EXPECT_EQ(GetCursor(), cross);
      }
      EXPECT_EQ(GetCursor(), wait);
    }
    EXPECT_EQ(GetCursor(), cross);
  }
  SetCursor(outside);
}

}  // namespace
}  // namespace tarnwick
