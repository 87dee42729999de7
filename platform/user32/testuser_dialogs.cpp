// The test user's side of the common dialogs and of help: the answers waiting for the
// folder browsers and file dialogs, and what each dialog and help request asked.
#include <shlobj.h>
#include <winplat/testuser.h>

#include <deque>
#include <mutex>

namespace winplat::testuser {

namespace {

// Keeps, under one lock, the answers prepared for file and folder dialogs and a log of what
// dialogs and help requests asked. Answers are queued beforehand; each take function uses up the
// oldest of its kind, fills in the caller's record and logs it, cancelled or not. The two script
// steps only queue an answer when their turn comes, so they belong before the step that opens the
// dialog.
struct Records {
  std::mutex lock;
  std::deque<std::u16string> answers;
  std::vector<FileDialogRecord> dialogs;
  std::deque<std::u16string> folder_answers;
  std::vector<FolderDialogRecord> folders;
  std::vector<HelpRecord> help;
};

Records& records() {
  // Not deleted, so it can still be used while static objects are destroyed.
  static auto* r = new Records;
  return *r;
}

// Any separator or colon counts, so "sub\a.txt" and "C:a.txt" are both left as given.
bool has_folder(const std::u16string& path) { return path.find_first_of(u"\\/:") != std::u16string::npos; }

}  // namespace

void answer_file_dialog(std::u16string path) {
  std::lock_guard<std::mutex> g(records().lock);
  // An empty path is kept as an answer too: it cancels the dialog that takes it.
  records().answers.push_back(std::move(path));
}

std::vector<FileDialogRecord> file_dialogs() {
  std::lock_guard<std::mutex> g(records().lock);
  return records().dialogs;
}

void clear_file_dialogs() {
  std::lock_guard<std::mutex> g(records().lock);
  records().dialogs.clear();
  // Unused answers go as well, so they cannot reach a later dialog.
  records().answers.clear();
}

bool take_file_dialog(FileDialogRecord* dialog) {
  std::lock_guard<std::mutex> g(records().lock);
  Records& r = records();
  // Cancelled unless a non-empty answer turns up below.
  dialog->cancelled = true;
  dialog->answer.clear();
  if (!r.answers.empty()) {
    std::u16string a = std::move(r.answers.front());
    r.answers.pop_front();
    if (!a.empty()) {
      if (!has_folder(a) && !dialog->initial_dir.empty()) {
        std::u16string dir = dialog->initial_dir;
        // With the initial folder "C:\Data", the answer "a.txt" becomes "C:\Data\a.txt"; a
        // backslash already at the end is not doubled.
        if (dir.back() != u'\\') dir += u'\\';
        a = dir + a;
      }
      dialog->answer = std::move(a);
      dialog->cancelled = false;
    }
  }
  // Logged last, so the entry holds the outcome too.
  r.dialogs.push_back(*dialog);
  return !dialog->cancelled;
}

void answer_folder_dialog(std::u16string path) {
  std::lock_guard<std::mutex> g(records().lock);
  records().folder_answers.push_back(std::move(path));
}

std::vector<FolderDialogRecord> folder_dialogs() {
  std::lock_guard<std::mutex> g(records().lock);
  return records().folders;
}

void clear_folder_dialogs() {
  std::lock_guard<std::mutex> g(records().lock);
  records().folders.clear();
  records().folder_answers.clear();
}

bool take_folder_dialog(FolderDialogRecord* dialog) {
  std::lock_guard<std::mutex> g(records().lock);
  Records& r = records();
  dialog->cancelled = true;
  dialog->answer.clear();
  if (!r.folder_answers.empty()) {
    std::u16string a = std::move(r.folder_answers.front());
    r.folder_answers.pop_front();
    const DWORD attributes = a.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(a.c_str());
    // Only an existing folder is accepted. Any other answer is used up all the same and cancels
    // the dialog.
    const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    // A browser asking for a computer does not accept a folder path.
    if (folder && !(dialog->flags & BIF_BROWSEFORCOMPUTER)) {
      dialog->answer = std::move(a);
      dialog->cancelled = false;
    }
  }
  r.folders.push_back(*dialog);
  return !dialog->cancelled;
}

std::vector<HelpRecord> help_requests() {
  std::lock_guard<std::mutex> g(records().lock);
  return records().help;
}

void clear_help_requests() {
  std::lock_guard<std::mutex> g(records().lock);
  records().help.clear();
}

void record_help(const HelpRecord& request) {
  std::lock_guard<std::mutex> g(records().lock);
  records().help.push_back(request);
}

Script& Script::answer_file_dialog(std::u16string path) {
  // The path is captured by value, because the step runs after this call has returned.
  return then("answer the next file dialog", [path](HWND) {
    testuser::answer_file_dialog(path);
    return true;
  });
}

Script& Script::answer_folder_dialog(std::u16string path) {
  return then("answer the next folder browser", [path](HWND) {
    testuser::answer_folder_dialog(path);
    return true;
  });
}

}  // namespace winplat::testuser
