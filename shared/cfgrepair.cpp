// What a settings store does with a damaged file: sessions, repairs and the notices for the user.
#include "cfgrepair.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

std::u16string NoticeNodeName() {
  return std::u16string(kCfgNoticeName, kCfgNoticeName + strlen(kCfgNoticeName));
}

// How grave a kind of notice kept in the file is: the gravest of two joined gives their kind.
int Gravity(CfgRepairNotice::Kind kind) {
  return kind == CfgRepairNotice::kStartedAfresh ? 2 : kind == CfgRepairNotice::kSetAside ? 1 : 0;
}

// The letter of a kind kept in the file.
char KindLetter(CfgRepairNotice::Kind kind) {
  return kind == CfgRepairNotice::kStartedAfresh ? 'A' : kind == CfgRepairNotice::kSetAside ? 'S' : 'R';
}

}  // namespace

std::vector<std::u16string> CfgRepairNotice::Files() const {
  std::vector<std::u16string> files = earlier;
  files.push_back(file);
  return files;
}

void CfgRepairNotice::Merge(const CfgRepairNotice& later) {
  earlier = Files();
  earlier.insert(earlier.end(), later.earlier.begin(), later.earlier.end());
  file = later.file;
  lost.insert(lost.end(), later.lost.begin(), later.lost.end());
  recovered.insert(recovered.end(), later.recovered.begin(), later.recovered.end());
  if (Gravity(later.kind) >= Gravity(kind)) kind = later.kind;
}

bool CfgFile_AddNotice(CfgFile* file, const CfgRepairNotice& notice) {
  if (!file || !file->root) return false;
  // One not yet taken is told with this one.
  CfgRepairNotice told;
  if (CfgFile_TakeNotice(file, &told))
    told.Merge(notice);
  else
    told = notice;
  const std::vector<std::u16string> files = told.Files();
  // The kind, the number of files kept aside and, after a slash, of the records recovered; then
  // the files' names a line each, the records recovered, the records lost.
  std::string head(1, KindLetter(told.kind));
  head += std::to_string(files.size());
  std::string text;
  const auto line = [&text](const std::u16string& wide) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(std::max(n, 0)), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), utf8.data(), n, nullptr, nullptr);
    std::replace(utf8.begin(), utf8.end(), '\n', ' ');
    text += utf8 + "\n";
  };
  for (const std::u16string& name : files) line(name);
  // The names recovered and lost: a few lines; beyond them the records are counted, a line each
  // without its name, so that the notice never tells less than was lost.
  const size_t namesFrom = text.size();
  const auto named = [&](const std::u16string& name) {
    const size_t before = text.size();
    line(name);
    if (text.size() - namesFrom <= kCfgNoticeSize / 2) return;
    text.resize(before);
    line(u"");
  };
  for (const std::u16string& name : told.recovered) named(name);
  for (const std::u16string& name : told.lost) named(name);
  if (!told.recovered.empty()) head += "/" + std::to_string(told.recovered.size());
  text = head + "\n" + text;
  CfgFileHlper h;
  return h.CfgFile_AddChild(file->root, NoticeNodeName().c_str(), "string", text.c_str(),
                            static_cast<int32_t>(text.size() + 1)) != nullptr;
}

CfgObject* CfgFile_RestoreVersion(CfgFile* file) {
  CfgObject* version = CfgFile_AddVersion(file);
  if (version) std::rotate(file->root->children.begin(), file->root->children.end() - 1, file->root->children.end());
  return version;
}

bool CfgFile_TakeNotice(CfgFile* file, CfgRepairNotice* notice) {
  CfgFileHlper h;
  const std::u16string nodeName = NoticeNodeName();
  CfgObject* node = file ? h.CfgFile_FindChild(file->root, nodeName.c_str()) : nullptr;
  if (!node || !notice) return false;
  std::string text;
  if (node->data && node->len > 0)
    text.assign(reinterpret_cast<const char*>(node->data),
                strnlen(reinterpret_cast<const char*>(node->data), static_cast<size_t>(node->len)));
  h.CfgFile_RemoveChild(file->root, nodeName.c_str());
  std::vector<std::u16string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string utf8 = text.substr(at, end - at);
    std::u16string wide(utf8.size(), u'\0');
    const int n = utf8.empty() ? 0
                               : MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                                                     static_cast<int>(wide.size()));
    wide.resize(static_cast<size_t>(std::max(n, 0)));
    lines.push_back(wide);
    at = end + 1;
  }
  // The first line: "R", "A" or "S", the number of files kept aside (one when it is not there),
  // and after a slash the number of records recovered.
  if (lines.size() < 2 || lines[0].empty() || (lines[0][0] != u'R' && lines[0][0] != u'A' && lines[0][0] != u'S'))
    return false;
  size_t counts[2] = {lines[0].size() == 1 ? 1u : 0u, 0};
  size_t field = 0;
  for (size_t i = 1; i < lines[0].size(); ++i) {
    if (lines[0][i] == u'/' && field == 0 && i > 1) {
      field = 1;
      continue;
    }
    if (lines[0][i] < u'0' || lines[0][i] > u'9' || counts[field] > lines.size()) return false;
    counts[field] = counts[field] * 10 + static_cast<size_t>(lines[0][i] - u'0');
  }
  const size_t files = counts[0], recovered = counts[1];
  if (files < 1 || files + recovered > lines.size() - 1) return false;
  notice->kind = lines[0][0] == u'A'   ? CfgRepairNotice::kStartedAfresh
                 : lines[0][0] == u'S' ? CfgRepairNotice::kSetAside
                                       : CfgRepairNotice::kRepaired;
  const auto at = [&lines](size_t i) { return lines.begin() + static_cast<std::ptrdiff_t>(i); };
  notice->earlier.assign(at(1), at(files));
  notice->file = lines[files];
  notice->recovered.assign(at(files + 1), at(files + 1 + recovered));
  notice->lost.assign(at(files + 1 + recovered), lines.end());
  return true;
}

bool CfgFile_SaveRepaired(CfgFile* file, CfgRepairNotice notice) {
  if (!file) return false;
  if (!KeepUserFileAside(file->path, true, &notice.file)) return false;
  notice.kind = CfgRepairNotice::kRepaired;
  CfgFileHlper h;
  if (CfgFile_AddNotice(file, notice) && h.CfgFile_SaveOver(file)) return true;
  // Not written: the file stays as it was, and so no copy of it is needed.
  const DWORD error = GetLastError();
  DeleteFileW(notice.file.c_str());
  SetLastError(error);
  return false;
}

CfgStart CfgFile_Start(const CfgFile* file, const CfgDamage& damage, const CfgLayout& layout, bool versionMustMatch) {
  CfgFileHlper h;
  CfgObject* root = file ? file->root : nullptr;
  const CfgObject* version = h.CfgFile_FindChild(root, u"version");
  const bool params = h.CfgFile_FindChild(root, layout.params) != nullptr;
  const bool partial = file && file->partial;
  if (damage.foreign) return CfgStart::kSetAside;
  if (version && versionMustMatch &&
      (!version->data || strcmp(reinterpret_cast<const char*>(version->data), file->dialect.version) != 0))
    return CfgStart::kSetAside;
  // Without its version record a file still holding this store's parameters is damaged there
  // alone; one holding nothing of them is no file of this store's, or one damaged beyond telling.
  if (!version && !(partial && params)) return partial ? CfgStart::kStartAfresh : CfgStart::kSetAside;
  if (partial && !damage.repairable()) return CfgStart::kLeave;
  return partial ? CfgStart::kRepair : CfgStart::kUse;
}

CfgRepairNotice::Kind CfgNotRepairedKind(const CfgDamage& damage, LPCWSTR path) {
  if (!damage.repairable()) return CfgRepairNotice::kLeftAsItIs;
  return UserFileBackupsFull(path) ? CfgRepairNotice::kBackupsFull : CfgRepairNotice::kLeftAsItIs;
}

CfgFileSession::CfgFileSession(LPCWSTR path, LPCWSTR mutexName, const CfgDialect& dialect, const CfgLayout& layout,
                               CfgDamage* damage)
    : path_(path ? path : u""), lock_(mutexName, path), dialect_(dialect), layout_(layout) {
  if (path) Reopen(damage);
}

bool CfgFileSession::Reopen(CfgDamage* damage) {
  Close();
  if (path_.empty() || !lock_.held()) return false;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (GetFileAttributesExW(path_.c_str(), GetFileExInfoStandard, &data) && data.nFileSizeHigh == 0 &&
      data.nFileSizeLow == 0 && !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    DeleteFileW(path_.c_str());
  file = h.CfgFile_Open(path_.c_str(), dialect_, damage, &layout_);
  return file != nullptr;
}

bool CfgFileSession::TakeNotice(const CfgDamage& damage, const std::vector<std::u16string>& lost,
                                CfgRepairNotice* notice) {
  if (!file || !notice) return false;
  if (file->partial) {
    // Not repaired: told each time, for as long as the file stays as it is, with what an earlier
    // repair left untold in it (the file is not written, so it stays there).
    CfgRepairNotice told;
    told.kind = CfgNotRepairedKind(damage, path_.c_str());
    told.file = path_;
    told.lost = lost;
    CfgRepairNotice untold;
    if (CfgFile_TakeNotice(file, &untold)) {
      untold.Merge(told);
      untold.kind = told.kind;
      told = untold;
    }
    *notice = told;
    return true;
  }
  // Told once: the notice goes when it has been taken.
  return CfgFile_TakeNotice(file, notice) && h.CfgFile_Save(file);
}

bool CfgFileSession::StartAfresh(CfgRepairNotice::Kind kind, const std::vector<std::u16string>& lost) {
  if (!file) return false;
  // What an earlier repair left untold goes with the new file.
  CfgRepairNotice untold;
  const bool hadUntold = CfgFile_TakeNotice(file, &untold);
  Close();
  CfgRepairNotice notice;
  notice.kind = kind;
  notice.lost = lost;
  if (!KeepUserFileAside(path_.c_str(), false, &notice.file) || !Reopen()) return false;
  if (hadUntold && !CfgFile_AddNotice(file, untold)) return false;
  return CfgFile_AddNotice(file, notice);
}

void CfgFileSession::Close() {
  h.CfgFile_Close(file);
  file = nullptr;
}

std::u16string CfgNoticeText(const CfgRepairNotice& notice, const CfgNoticeTexts& ids,
                             const std::function<std::u16string(UINT)>& load, LPCWSTR fileShown) {
  const UINT head = notice.kind == CfgRepairNotice::kRepaired        ? ids.repaired
                    : notice.kind == CfgRepairNotice::kStartedAfresh ? ids.startedAfresh
                    : notice.kind == CfgRepairNotice::kSetAside      ? ids.setAside
                    : notice.kind == CfgRepairNotice::kBackupsFull   ? ids.backupsFull
                                                                     : ids.leftAsItIs;
  std::u16string text = load(head);
  // The files come a line each; in the sentence they stand in a row, as the language lists them.
  std::u16string files = fileShown ? fileShown : u"";
  if (files.find(u'\n') != std::u16string::npos) {
    const std::u16string separator = load(ids.listSeparator);
    for (size_t at = files.find(u'\n'); at != std::u16string::npos; at = files.find(u'\n', at + separator.size()))
      files.replace(at, 1, separator);
  }
  const size_t at = text.find(u"%s");
  if (at != std::u16string::npos) text.replace(at, 2, files);
  // A file begun afresh loses nothing of its own (it is kept whole); the records listed are those
  // a repair told with it lost.
  const auto list = [&](UINT heading, const std::vector<std::u16string>& names) {
    if (names.empty()) return;
    text += u"\r\n" + load(heading);
    for (const std::u16string& name : names)
      text += u"\r\n" + (name.empty() ? load(ids.unreadableName) : u"\u2068" + name + u"\u2069");
  };
  list(ids.lostHeading, notice.lost);
  list(ids.recoveredHeading, notice.recovered);
  return text;
}

std::u16string CfgNoticeFiles(const CfgRepairNotice& notice, bool nameOnly) {
  std::u16string text;
  for (const std::u16string& file : notice.Files()) {
    const size_t slash = nameOnly ? file.find_last_of(u"\\/") : std::u16string::npos;
    if (!text.empty()) text += u'\n';
    text += u'\u2066' + (slash == std::u16string::npos ? file : file.substr(slash + 1)) + u'\u2069';
  }
  return text;
}
