#pragma once
#include <ostream>
#include <vector>

#include "platform/Cursor.h"

namespace tarnwick {

// How a failing test names a shape.
inline void PrintTo(CursorShape shape, std::ostream* out) {
  *out << (shape == CursorShape::Wait ? "Wait" : "Normal");
}

// Records every shape the cursor took, in order.
class HeadlessCursor : public Cursor {
 public:
  const std::vector<CursorShape>& Shown() const { return m_shown; }

 protected:
  void Show(CursorShape shape) override { m_shown.push_back(shape); }

 private:
  std::vector<CursorShape> m_shown;
};

}  // namespace tarnwick
