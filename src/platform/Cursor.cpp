/*
 * Derives the cursor shape from two counts and calls Show only when it changes.
 */
#include "platform/Cursor.h"

namespace tarnwick {

void Cursor::Change(int waits, int normals) {
  m_waits = waits;
  m_normals = normals;
  // With waits 2 and normals 1, Normal wins.
  const CursorShape shape = m_waits > 0 && m_normals == 0 ? CursorShape::Wait : CursorShape::Normal;
  if (shape == m_shape) return;
  m_shape = shape;
  Show(shape);
}

}  // namespace tarnwick
