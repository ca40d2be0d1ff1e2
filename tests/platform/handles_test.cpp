// handles_test.cpp: every call given a null, stale or wrong-kind handle
// fails with its documented result; handle values are not reused soon;
// stock objects and selected bitmaps refuse deletion; a bitmap lives in one
// memory DC at a time; live counts come back to where they started.
#include <set>

#include "platform_test_util.h"

namespace vk::platform::testing {
namespace {

class HandlesTest : public PlatformTest {};

TEST_F(HandlesTest, BadHandlesFailWithTheDocumentedResult) {
  // One live object of each kind, to make stale and wrong-kind handles from.
  HWND wnd = Top(0, 0, 20, 20);
  HDC wdc = GetDC(wnd);
  HDC mdc = CreateCompatibleDC(wdc);
  HBITMAP bmp = CreateCompatibleBitmap(wdc, 4, 4);
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  HWND gone = Top(0, 0, 5, 5);
  ASSERT_TRUE(DestroyWindow(gone));
  HBITMAP goneBmp = CreateCompatibleBitmap(wdc, 1, 1);
  ASSERT_TRUE(DeleteObject(goneBmp));
  ASSERT_TRUE(wnd && wdc && mdc && bmp && brush);
  RECT r{0, 0, 2, 2};
  BITMAP bm;

  struct Row {
    const char* call;
    HANDLE bad;
    std::function<long(HANDLE)> invoke;
    long expected;
  };
  const std::vector<Row> rows = {
      {"GetDC(stale window)", gone, [](HANDLE h) { return (long)GetDC(h); }, 0},
      {"GetDC(a bitmap)", bmp, [](HANDLE h) { return (long)GetDC(h); }, 0},
      {"ReleaseDC(window, memory DC)", mdc, [&](HANDLE h) { return (long)ReleaseDC(wnd, h); }, 0},
      {"ReleaseDC(window, null)", 0, [&](HANDLE h) { return (long)ReleaseDC(wnd, h); }, 0},
      {"DeleteDC(window DC)", wdc, [](HANDLE h) { return (long)DeleteDC(h); }, FALSE},
      {"DeleteDC(a brush)", brush, [](HANDLE h) { return (long)DeleteDC(h); }, FALSE},
      {"CreateCompatibleDC(a window)", wnd, [](HANDLE h) { return (long)CreateCompatibleDC(h); }, 0},
      {"CreateCompatibleBitmap(a bitmap)", bmp, [](HANDLE h) { return (long)CreateCompatibleBitmap(h, 2, 2); }, 0},
      {"SelectObject(null DC)", 0, [&](HANDLE h) { return (long)SelectObject(h, bmp); }, 0},
      {"SelectObject(DC, stale bitmap)", goneBmp, [&](HANDLE h) { return (long)SelectObject(mdc, h); }, 0},
      {"SelectObject(DC, a window)", wnd, [&](HANDLE h) { return (long)SelectObject(mdc, h); }, 0},
      {"SelectObject(window DC, bitmap)", wdc, [&](HANDLE h) { return (long)SelectObject(h, bmp); }, 0},
      {"DeleteObject(null)", 0, [](HANDLE h) { return (long)DeleteObject(h); }, FALSE},
      {"DeleteObject(stale bitmap)", goneBmp, [](HANDLE h) { return (long)DeleteObject(h); }, FALSE},
      {"DeleteObject(a window)", wnd, [](HANDLE h) { return (long)DeleteObject(h); }, FALSE},
      {"DeleteObject(a DC)", mdc, [](HANDLE h) { return (long)DeleteObject(h); }, FALSE},
      {"GetObject(a brush)", brush, [&](HANDLE h) { return (long)GetObject(h, sizeof bm, &bm); }, 0},
      {"GetObject(stale bitmap)", goneBmp, [&](HANDLE h) { return (long)GetObject(h, sizeof bm, &bm); }, 0},
      {"GetObject(bitmap, buffer too small)", bmp, [&](HANDLE h) { return (long)GetObject(h, sizeof bm - 1, &bm); }, 0},
      {"BitBlt(null dest)", 0, [&](HANDLE h) { return (long)BitBlt(h, 0, 0, 1, 1, mdc, 0, 0, SRCCOPY); }, FALSE},
      {"BitBlt(bitmap as source DC)", bmp, [&](HANDLE h) { return (long)BitBlt(wdc, 0, 0, 1, 1, h, 0, 0, SRCCOPY); }, FALSE},
      {"FillRect(DC, a bitmap as brush)", bmp, [&](HANDLE h) { return (long)FillRect(wdc, &r, h); }, 0},
      {"FillRect(stale window as DC)", gone, [&](HANDLE h) { return (long)FillRect(h, &r, brush); }, 0},
      {"SetPixel(a window)", wnd, [](HANDLE h) { return (long)SetPixel(h, 0, 0, 0); }, (long)CLR_INVALID},
      {"GetPixel(null)", 0, [](HANDLE h) { return (long)GetPixel(h, 0, 0); }, (long)CLR_INVALID},
      {"SetTextColor(a brush)", brush, [](HANDLE h) { return (long)SetTextColor(h, 0); }, (long)CLR_INVALID},
      {"DestroyWindow(stale)", gone, [](HANDLE h) { return (long)DestroyWindow(h); }, FALSE},
      {"DestroyWindow(a DC)", wdc, [](HANDLE h) { return (long)DestroyWindow(h); }, FALSE},
      {"IsWindow(a bitmap)", bmp, [](HANDLE h) { return (long)IsWindow(h); }, FALSE},
      {"SendMessage(stale)", gone, [](HANDLE h) { return (long)SendMessage(h, WM_USER, 0, 0); }, 0},
      {"PostMessage(a brush)", brush, [](HANDLE h) { return (long)PostMessage(h, WM_USER, 0, 0); }, FALSE},
      {"SetTimer(a bitmap)", bmp, [](HANDLE h) { return (long)SetTimer(h, 1, 10, 0); }, 0},
      {"KillTimer(stale)", gone, [](HANDLE h) { return (long)KillTimer(h, 1); }, FALSE},
      {"SetFocus(stale)", gone, [](HANDLE h) { return (long)SetFocus(h); }, 0},
      {"GetParent(a DC)", wdc, [](HANDLE h) { return (long)GetParent(h); }, 0},
      {"MoveWindow(a brush)", brush, [](HANDLE h) { return (long)MoveWindow(h, 0, 0, 1, 1, TRUE); }, FALSE},
      {"ShowWindow(null)", 0, [](HANDLE h) { return (long)ShowWindow(h, SW_SHOW); }, FALSE},
      {"GetWindowLong(a bitmap)", bmp, [](HANDLE h) { return (long)GetWindowLong(h, GWL_STYLE); }, 0},
      {"GetDlgItem(stale)", gone, [](HANDLE h) { return (long)GetDlgItem(h, 1); }, 0},
      {"LoadBitmap(a window as module)", wnd, [](HANDLE h) { return (long)LoadBitmap(h, MAKEINTRESOURCE(1)); }, 0},
      {"LoadIcon(null module)", 0, [](HANDLE h) { return (long)LoadIcon(h, "ABOUT"); }, 0},
      {"FindResource(a DC as module)", wdc, [](HANDLE h) { return (long)FindResource(h, MAKEINTRESOURCE(1), RT_BITMAP); }, 0},
      {"LoadResource(module, a window)", wnd, [](HANDLE h) { return (long)LoadResource(0, h); }, 0},
      {"LockResource(a bitmap)", bmp, [](HANDLE h) { return (long)(LockResource(h) != nullptr); }, 0},
      {"GetProcAddress(a brush)", brush, [](HANDLE h) { return (long)GetProcAddress(h, "X"); }, 0},
      {"MakeProcInstance(no procedure)", 0, [](HANDLE) { return (long)MakeProcInstance(MAKELONG(1, 0x7777), 0); }, 0},
      {"DestroyIcon(a bitmap)", bmp, [](HANDLE h) { return (long)DestroyIcon(h); }, FALSE},
      {"DrawIcon(DC, a bitmap)", bmp, [&](HANDLE h) { return (long)DrawIcon(wdc, 0, 0, h); }, FALSE},
  };
  const LiveCounts before = Live();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call);
    EXPECT_EQ(row.invoke(row.bad), row.expected);
  }
  // Nothing was made or lost by the failing calls; the objects still work.
  EXPECT_EQ(Live(), before);
  EXPECT_EQ(GetObject(bmp, sizeof bm, &bm), static_cast<int16_t>(sizeof bm));
  EXPECT_TRUE(IsWindow(wnd));
}

TEST_F(HandlesTest, FreedValuesAreNotReusedSoon) {
  std::set<HANDLE> seen;
  for (int i = 0; i < 2000; ++i) {
    HBRUSH b = CreateSolidBrush(RGB(i, 0, 0));
    ASSERT_NE(b, 0);
    EXPECT_TRUE(seen.insert(b).second) << "handle " << b << " came back after " << i << " frees";
    ASSERT_TRUE(DeleteObject(b));
  }
  // Round the whole space and back: the value is eventually reused, and a
  // handle is never below 32 (those are LoadLibrary's errors).
  for (int i = 0; i < 70000; ++i) {
    HBRUSH b = CreateSolidBrush(0);
    ASSERT_GE(b, 32);
    DeleteObject(b);
  }
}

TEST_F(HandlesTest, StockAndSelectedObjectsRefuseDeletion) {
  for (int16_t stock : {WHITE_BRUSH, LTGRAY_BRUSH, GRAY_BRUSH, DKGRAY_BRUSH, BLACK_BRUSH, NULL_BRUSH}) {
    HGDIOBJ o = GetStockObject(stock);
    ASSERT_NE(o, 0);
    EXPECT_FALSE(DeleteObject(o));
    EXPECT_EQ(GetStockObject(stock), o);
  }
  EXPECT_EQ(GetStockObject(99), 0);
  HDC dc = CreateCompatibleDC(0);
  HBITMAP bmp = CreateCompatibleBitmap(dc, 3, 3);
  HBITMAP original = SelectObject(dc, bmp);
  ASSERT_NE(original, 0);
  EXPECT_FALSE(DeleteObject(original));  // the DC's default bitmap is a stock object
  EXPECT_FALSE(DeleteObject(bmp));       // still selected
  EXPECT_EQ(SelectObject(dc, original), bmp);
  EXPECT_TRUE(DeleteObject(bmp));
  // Deleting the DC releases a bitmap still in it.
  HBITMAP other = CreateCompatibleBitmap(dc, 2, 2);
  SelectObject(dc, other);
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_TRUE(DeleteObject(other));
}

TEST_F(HandlesTest, ABitmapIsInOneMemoryDcAtATime) {
  HDC a = CreateCompatibleDC(0);
  HDC b = CreateCompatibleDC(0);
  HBITMAP bmp = CreateCompatibleBitmap(a, 2, 2);
  HBITMAP defaultA = SelectObject(a, bmp);
  EXPECT_NE(defaultA, 0);
  EXPECT_EQ(SelectObject(b, bmp), 0);    // selected elsewhere
  EXPECT_EQ(SelectObject(a, bmp), bmp);  // already here: answers itself
  EXPECT_EQ(SelectObject(a, defaultA), bmp);
  EXPECT_NE(SelectObject(b, bmp), 0);    // free again
  // The default bitmap may sit in any number of DCs.
  EXPECT_EQ(SelectObject(b, defaultA), bmp);
  DeleteDC(a);
  DeleteDC(b);
}

TEST_F(HandlesTest, LiveCountsReturnAfterWindowsDcsAndBitmapsGo) {
  const LiveCounts start = Live();
  HWND top = Top(0, 0, 50, 50);
  HWND child = Child(top, 1, 5, 5, 10, 10);
  HDC dcTop = GetDC(top);
  GetDC(child);  // never released: goes with its window
  HDC mem = CreateCompatibleDC(dcTop);
  HBITMAP bmp = CreateCompatibleBitmap(dcTop, 8, 8);
  HBITMAP old = SelectObject(mem, bmp);
  HBRUSH brush = CreateSolidBrush(RGB(9, 9, 9));
  FARPROC inst = MakeProcInstance(RegisterNativeProc(reinterpret_cast<void*>(&RecordingProc)), 0);
  SetTimer(child, 1, 10, 0);
  LiveCounts during = Live();
  EXPECT_EQ(during.windows, start.windows + 2);
  EXPECT_EQ(during.dcs, start.dcs + 3);
  EXPECT_EQ(during.bitmaps, start.bitmaps + 1);
  EXPECT_EQ(during.brushes, start.brushes + 1);
  EXPECT_EQ(during.timers, start.timers + 1);
  EXPECT_EQ(during.procInstances, start.procInstances + 1);

  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bmp);
  DeleteObject(brush);
  FreeProcInstance(inst);
  ASSERT_TRUE(DestroyWindow(top));  // the child, both window DCs and the timer go with it
  EXPECT_EQ(Live(), start);
  EXPECT_EQ(ReleaseDC(top, dcTop), 0);  // its DC went with it
}

// A far address resolves to what it names at the time it is asked, also
// right after an earlier answer for it: freed, it names nothing; made
// anew, it names its new procedure.
TEST_F(HandlesTest, FarAddressesResolveToWhatTheyNameNow) {
  void* const fn = reinterpret_cast<void*>(&RecordingProc);
  const FARPROC native = RegisterNativeProc(fn);
  const FARPROC inst = MakeProcInstance(native, 0);
  ASSERT_NE(inst, 0u);
  EXPECT_EQ(ResolveProc(inst), fn);
  EXPECT_EQ(ResolveProc(inst), fn);
  FreeProcInstance(inst);
  EXPECT_EQ(ResolveProc(inst), nullptr);
  // Instance slots are given in turn, so the next one is the slot after
  // this one: asked for before it exists, it names nothing, and once
  // made, its procedure.
  const FARPROC next = static_cast<FARPROC>(MAKELONG(LOWORD(inst) + 1, HIWORD(inst)));
  EXPECT_EQ(ResolveProc(next), nullptr);
  ASSERT_EQ(MakeProcInstance(native, 0), next);
  EXPECT_EQ(ResolveProc(next), fn);
  FreeProcInstance(next);
  EXPECT_EQ(ResolveProc(native), fn);
  UnregisterNativeProc(native);
  EXPECT_EQ(ResolveProc(native), nullptr);
}

}  // namespace
}  // namespace vk::platform::testing
