// What the image-adjustment dialogs share: the owner, the frame, the channel list, the slider and
// edit of a value, and the way they close.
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

void CImageAdjustDlg::SetUpFrame(UINT backgroundId, UINT titleId, std::initializer_list<int> transparentLabels,
                                 std::initializer_list<DlgItemTextId> texts) {
  SkinTextButton(m_btnReset, this, IDC_RESET);
  SkinTextButton(m_btnClose, this, IDC_ADJUST_CLOSE);
  LoadBackground(backgroundId);
  MakeLabelsTransparent(transparentLabels);
  SetWindowText(LoadStringById(titleId).c_str());
  SetDlgItemTextsById(m_hWnd, texts);
  SetDlgItemTextsById(m_hWnd, {{IDC_ADJUST_CLOSE, IDS_CLOSE}, {IDC_RESET, IDS_ADJUST_RESET}});
}

bool CImageAdjustDlg::TakeSliderValue(CTransparentSlider& slider, CNumberEdit& edit, int& shown, int& stored) {
  const int pos = slider.GetPos();
  if (pos == stored) return false;
  shown = stored = pos;
  edit.SetValue(pos);
  return true;
}

bool CImageAdjustDlg::TakeEditValue(CNumberEdit& edit, CTransparentSlider& slider, int& shown, int& stored) {
  const int value = edit.GetAcceptedValue();
  if (value == shown) return false;
  shown = stored = value;
  slider.SetPos(value);
  return true;
}

int CImageAdjustDlg::SelectedChannel(int comboId) const {
  const int k = ListSelection(comboId);
  return k >= 0 && k <= 3 ? k : -1;
}

void CImageAdjustDlg::InvalidateAdjustArea() {
  const RECT r = ItemRect(IDC_ADJUST_AREA);
  ::InvalidateRect(m_hWnd, &r, FALSE);
}

// Both end the dialog as the class library's OK does; what it answers is not used.
void CImageAdjustDlg::OnCloseButton() { CScanDialog::OnOK(); }
void CImageAdjustDlg::OnClose() { CScanDialog::OnOK(); }
