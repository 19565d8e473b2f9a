#pragma once
#include <vector>

#include "platform/Cursor.h"

namespace tarnwick {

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
