/*
 * Turns a pack result into the user's message, putting outcome.path into those that concern a
 * listed file; outcome.reason is not shown.
 */
#include "pack/PackOutcome.h"

namespace tarnwick {

std::u16string PackOutcomeMessage(const PackOutcome& outcome) {
  switch (outcome.result) {
    case PackResult::Success:
      return u"打包成功！";
    case PackResult::SourceMissing:
      return u"文件" + outcome.path + u"没有找到";
    case PackResult::SourceChanged:
      return u"文件" + outcome.path + u"在打包过程中发生了变化";
    case PackResult::SourceUnreadable:
      return u"读取文件" + outcome.path + u"失败";
    case PackResult::SourceIsDestination:
      return u"文件" + outcome.path + u"是目标包文件，无法打包";
    case PackResult::TooLarge:
      return u"包文件超过2GB上限，请打包到另一个文件";
    case PackResult::WriteFailed:
      return u"写入包文件失败";
    case PackResult::InvalidName:
      return u"非法包名";
  }
  // Reached only by a value outside the enumerators, which is then reported as a failed write.
  return u"写入包文件失败";
}

}  // namespace tarnwick
