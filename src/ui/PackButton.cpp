// The pack command: check the input, ask before overwriting, ask for the
// password, write the package and report the outcome.
#include "pack/Destination.h"
#include "pack/PackFormat.h"
#include "pack/PackageFile.h"
#include "pack/PackageWriter.h"
#include "platform/Files.h"
#include "res/resource.h"
#include "ui/PackProgress.h"
#include "ui/TarnwickDlg.h"

namespace tarnwick {

namespace {
// The key of the last confirmed password prompt; 0 until then. It is all that
// is kept of the typed password.
int32_t g_packKey = 0;

void TakePackingPassword(const std::u16string& password) { g_packKey = MakePackKey(password); }
}  // namespace

void CTarnwickDlg::OnBnClickedPack() {
  // Questions and messages on the way show the normal cursor (ShowMessage).
  const WaitCursor busy(m_platform.MouseCursor());
  const std::u16string packageName = Window().GetItemText(IDC_PACK_NAME);
  if (m_rootDir.empty()) {
    ShowMessage(u"尚未选择游戏文件夹");
    return;
  }
  if (packageName.empty()) {
    ShowMessage(u"包名不能为空");
    return;
  }
  const std::u16string destination = ComposeDestination(m_rootDir, packageName);
  m_table.m_nameUnits = 0;

  // Refusals that the answers to the questions could not change come first.
  if (NamesDevice(destination)) {
    ShowMessage(PackOutcomeMessage(PackOutcome::Fail(PackResult::InvalidName)));
    return;
  }
  const std::u16string listed = ListedDestination(m_table, destination);
  if (!listed.empty()) {
    ShowMessage(PackOutcomeMessage(PackOutcome::Fail(PackResult::SourceIsDestination, listed)));
    return;
  }
  if (HeldByAnotherProgram(destination)) {
    ShowMessage(u"文件" + destination + u"正在被其他程序使用，无法覆盖");
    return;
  }
  // Literally, so that a device is never taken for a file; as the system
  // resolves it too, since that is the file the move replaces.
  if ((LiteralPathExists(destination) || PathExists(destination)) &&
      ShowMessage(u"目标文件已存在，确定要覆盖吗？", u"覆盖", MessageButtons::OkCancel) ==
          MessageAnswer::Cancel) {
    return;
  }

  Window().EnableWindow(false);
  PromptResult password = PromptResult::Failed;
  {
    const NormalCursor answering(m_platform.MouseCursor());
    password = m_platform.AskPassword(TakePackingPassword);
  }
  Window().EnableWindow(true);
  // A prompt that could not be shown counts as cancelled: no key was typed.
  if (password != PromptResult::Confirmed) return;

  PackJobResult packed;
  {
    // No input acts while the package is written, yet the window keeps
    // painting, answering the system and showing how far it is.
    const CommandsHeld held(*this);
    Window().EnableWindow(false);
    // A log-off now would leave the temporary package behind.
    Window().HoldSessionEnd(u"正在打包");
    PackProgress progress(Window());
    packed = PackToFile({m_table, g_packKey, destination, &progress});
    Window().ReleaseSessionEnd();
    Window().EnableWindow(true);
  }
  // The table keeps what the writer measured.
  for (size_t slot = 1; slot < packed.fileSizes.size(); ++slot) m_table.m_fileSizes[slot] = packed.fileSizes[slot];
  m_table.m_nameUnits = packed.nameUnits;
  ShowMessage(PackOutcomeMessage(packed.outcome));
}

}  // namespace tarnwick
