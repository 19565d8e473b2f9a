#pragma once
// The mouse cursor while a command works. The wait cursor shows for as long
// as a WaitCursor lives, and what was there before comes back when the last
// one goes, however its scope is left. A window that waits for the user in
// the middle of such a command (a message box, the password prompt) is
// answered under the normal cursor: hold a NormalCursor while it is up.

namespace tarnwick {

enum class CursorShape { Normal, Wait };

class Cursor {
 public:
  virtual ~Cursor() = default;
  CursorShape Shape() const { return m_shape; }

 protected:
  // Normal stands for whatever was shown before the wait cursor replaced it.
  virtual void Show(CursorShape shape) = 0;

 private:
  friend class WaitCursor;
  friend class NormalCursor;
  void Change(int waits, int normals);

  int m_waits = 0;
  int m_normals = 0;
  CursorShape m_shape = CursorShape::Normal;
};

class WaitCursor {
 public:
  explicit WaitCursor(Cursor& cursor) : m_cursor(cursor) { m_cursor.Change(m_cursor.m_waits + 1, m_cursor.m_normals); }
  ~WaitCursor() { m_cursor.Change(m_cursor.m_waits - 1, m_cursor.m_normals); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  Cursor& m_cursor;
};

class NormalCursor {
 public:
  explicit NormalCursor(Cursor& cursor) : m_cursor(cursor) {
    m_cursor.Change(m_cursor.m_waits, m_cursor.m_normals + 1);
  }
  ~NormalCursor() { m_cursor.Change(m_cursor.m_waits, m_cursor.m_normals - 1); }
  NormalCursor(const NormalCursor&) = delete;
  NormalCursor& operator=(const NormalCursor&) = delete;

 private:
  Cursor& m_cursor;
};

}  // namespace tarnwick
