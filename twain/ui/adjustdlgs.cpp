// What the image-adjustment dialogs share: the owner, the channel list and the way they close.
#include "adjustdlgs.h"

#include "dshelpers.h"
#include "twrc.h"

BEGIN_MESSAGE_MAP(CImageAdjustDlg, CScanDialog)
ON_BN_CLICKED(IDC_ADJUST_CLOSE, OnCloseButton)
ON_WM_CLOSE()
END_MESSAGE_MAP()

CImageAdjustDlg::CImageAdjustDlg(UINT templateId, IAdjustOwner& owner, CWnd* pParent)
    : CScanDialog(templateId, pParent), m_pOwner(&owner) {}

CImageAdjustDlg::~CImageAdjustDlg() = default;

void CImageAdjustDlg::MarkAndRebuild() {
  m_pOwner->MarkCustomSetting();
  m_pOwner->RebuildPreviewImage();
}

void CImageAdjustDlg::FillChannelList(int comboId) {
  static const UINT kChannels[] = {IDS_CHANNEL_MASTER, IDS_CHANNEL_RED, IDS_CHANNEL_GREEN, IDS_CHANNEL_BLUE};
  const bool colour = Record().basicsetting.iColorMode == 2;
  FillComboFromStringIds(::GetDlgItem(m_hWnd, comboId), kChannels, colour ? 4 : 1);
}

RECT CImageAdjustDlg::ItemRect(int id) const {
  RECT r{};
  if (HWND control = ::GetDlgItem(m_hWnd, id)) {
    ::GetWindowRect(control, &r);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
  }
  return r;
}

int CImageAdjustDlg::ListSelection(int comboId) const {
  return static_cast<int>(::SendDlgItemMessageW(m_hWnd, comboId, CB_GETCURSEL, 0, 0));
}

// Both end the dialog as the class library's OK does; what it answers is not used.
void CImageAdjustDlg::OnCloseButton() { CScanDialog::OnOK(); }
void CImageAdjustDlg::OnClose() { CScanDialog::OnOK(); }
