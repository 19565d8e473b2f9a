// The pack command: check the input, ask before overwriting, ask for the
// password, write the package and report the outcome.
#include "pack/PackCommand.h"
#include "pack/PackageFile.h"
#include "platform/Files.h"
#include "res/resource.h"
#include "ui/TarnwickDlg.h"

namespace tarnwick {

void CTarnwickDlg::OnBnClickedPack() {
  const std::u16string packageName = Window().GetItemText(IDC_PACK_NAME);
  if (m_rootDir.empty()) {
    Window().ShowMessage(u"尚未选择游戏文件夹");
    return;
  }
  if (packageName.empty()) {
    Window().ShowMessage(u"包名不能为空");
    return;
  }
  const std::u16string destination = ComposeDestination(m_rootDir, packageName);
  m_table.m_nameUnits = 0;

  if (PathExists(destination) &&
      Window().ShowMessage(u"目标文件已存在，确定要覆盖吗？", u"覆盖", MessageButtons::OkCancel) ==
          MessageAnswer::Cancel) {
    return;
  }

  Window().EnableWindow(false);
  const PromptResult password = m_platform.AskPassword();
  Window().EnableWindow(true);
  // A prompt that could not be shown counts as cancelled: no key was typed.
  if (password != PromptResult::Confirmed) return;

  Window().ShowMessage(PackOutcomeMessage(PackToFile(m_table, destination)));
}

}  // namespace tarnwick
