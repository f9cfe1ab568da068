#include "setup/form1.h"

#include <cstdint>
#include <utility>

#include "platform/decimal.h"
#include "progress/form2.h"
#include "setup/ascii.h"
#include "setup/elevated_copy.h"
#include "setup/exit_codes.h"
#include "setup/unexpected_error.h"
#include "setup/virtual_store.h"
#include "setup/whole_number.h"

namespace setup {

namespace {

using platform::MessageResult;
using platform::MessageStyle;

constexpr platform::Colour kDarkBlue = 0x00C00000;
constexpr platform::Colour kWhite = 0x00FFFFFF;
constexpr platform::Colour kGrey = 0x00808080;
constexpr int kJapaneseCharset = 128;

// The labels are created in a face and size that the load handler replaces
// before they are seen; only bold and italic carry over.
const platform::FontSpec kCreationFont{"ＭＳ Ｐゴシック", 21.75f, true, true, kJapaneseCharset};

constexpr char kApp[] = "JIMORU";
constexpr char kSystem[] = "SYSTEM";
constexpr char kNotInstalled[] = "UnInst";
constexpr char kInstalling[] = "ジモルガの出題ファイルをインストールしています";
constexpr char kQuitRequested[] = "外から終了を求められました（WM_QUIT）";
constexpr char kCopyDiffers[] = "コピーがコピー元と一致しません";

// What the log's closing line names where the elevated copy did not put a
// file in place: how it ended, or why it could not be run.
platform::Error elevatedEndCause(const platform::Result<int>& end) {
    if (!end) return {0, end.error().system, end.error().description};
    return {0, 0, "管理者権限でのコピーの終了コード " + platform::decimal(*end)};
}

}  // namespace

std::vector<std::string> setupAndGameFiles(platform::Platform& platform, const Edition& edition) {
    const std::string names[] = {edition.questionFile, edition.pictureFile};
    std::vector<std::string> files;
    if (const auto folder = platform.files.programFolder(); folder && !folder->empty()) {
        const std::string dir = folder->back() == '\\' ? *folder : *folder + "\\";
        for (const std::string& name : names) files.push_back(dir + name);
    }
    const auto exePath = platform.settings.get(kApp, kSystem, "ExePath", kNotInstalled);
    if (exePath && *exePath != kNotInstalled) {
        const std::string setDir = *exePath + edition.setFolder + "\\";
        for (const std::string& name : names) files.push_back(setDir + name);
        files.push_back(*exePath + kGameExe);
    }
    return files;
}

Form1::Form1(platform::Platform& platform, Edition edition, EndNotice onEndedOutright)
    : platform_(platform),
      edition_(std::move(edition)),
      onEndedOutright_(std::move(onEndedOutright)) {}

Outcome Form1::run() {
    if (const auto loaded = load(); !loaded) {
        // No window to own the report.
        platform_.ui.messageBox(unexpectedErrorText(loaded.error()), kUnexpectedErrorTitle,
                                MessageStyle::CriticalOk);
        return {kUnexpectedError, loaded.error()};
    }
    showTitle();
    if (const auto refused = confirmAndCheck()) return *refused;
    return install();
}

platform::Status Form1::load() {
    auto window = platform_.ui.createTitleWindow(kDarkBlue, [this] { onActivate(); });
    if (!window) return std::unexpected(window.error());
    window_ = std::move(*window);
    label1_ = platform_.ui.createLabel(*window_, kCreationFont, kGrey);
    label2_ = platform_.ui.createLabel(*window_, kCreationFont, kWhite);
    // A logoff before the copies ends the setup as a cancel does: nothing is
    // touched yet. The log, where there is one, says so first.
    window_->exitOnSessionEnd(kCancelled, [this] {
        if (onEndedOutright_) onEndedOutright_({kCancelled, causeOf("ログオフまたはシャットダウン")});
    });
    return {};
}

// A box or the system's elevation prompt gives the title window back its
// activation, the work perhaps still going on.
void Form1::onActivate() {
    window_->setMousePointer(working_ || waitingForElevated_ ? platform::MousePointer::Hourglass
                                                             : platform::MousePointer::Default);
}

// From the first copy to the box that ends the setup: a copy from a slow
// stick takes minutes, and the title alone looks hung.
void Form1::showWorking(bool working) {
    working_ = working;
    window_->setMousePointer(working ? platform::MousePointer::Hourglass
                                     : platform::MousePointer::Default);
}

void Form1::showTitle() {
    const int width = window_->clientWidth();
    const float fontScale =
        (platform_.screen.twipsPerPixelY() / 15.0f) * static_cast<float>(width) / 1024.0f;

    label1_->setFontName("ＭＳ 明朝");
    label2_->setFontName(label1_->fontName());
    label1_->setFontSize(24 * fontScale);
    label2_->setFontSize(label1_->fontSize());
    label1_->setPosition({.left = 18, .top = 13});
    label2_->setPosition({.left = 15, .top = 10});
    label1_->setText("ジモルガ：" + edition_.gradeLabel + "出題データセットアップ");
    label2_->setText(label1_->text());

    label1_->setVisible(true);
    label2_->setVisible(true);
    window_->showModeless();
}

std::optional<Outcome> Form1::confirmAndCheck() {
    // Message texts break lines with LF alone.
    const std::string confirmation =
        "ジモルガ：\n\n" + edition_.gradeLabel + "出題プログラムのセットアップを開始します。\n";
    if (window_->messageBox(confirmation, "出題セットアップ", MessageStyle::OkCancel) !=
        MessageResult::Ok)
        return closeAndEnd(kCancelled, window_->quitRequested()
                                           ? std::nullopt
                                           : std::optional(causeOf("確認でキャンセル")));

    // Without it every name of a data file would be relative, resolved
    // against whatever the current folder is.
    const auto folder = platform_.files.programFolder();
    if (!folder) return failUnexpectedly(folder.error());
    if (!folder->empty() && folder->back() == '\\') {
        window_->messageBox("ルートディレクトリにインストールされています。\n\n"
                            "ジモルガ本体と同じホルダー上にインストールして下さい。\n\n"
                            "                            終了します！",
                            "環境チェックエラー2", MessageStyle::CriticalOk);
        return closeAndEnd(kRootFolder);
    }
    sourceDir_ = *folder + "\\";

    const auto exePath = platform_.settings.get(kApp, kSystem, "ExePath", kNotInstalled);
    if (!exePath) return failUnexpectedly(exePath.error());
    mainDir_ = *exePath;
    if (mainDir_ == kNotInstalled) {
        window_->messageBox("ジモルガ本体がインストールされてません。\n\n"
                            "ジモルガ本体を先にインストールして下さい。\n\n"
                            "                     終了します！",
                            "環境チェックエラー1", MessageStyle::CriticalOk);
        return closeAndEnd(kNotRegistered);
    }

    const auto found = platform_.files.findFile(mainDir_ + kGameExe);
    if (!found) return failUnexpectedly(found.error());
    if (upperAscii(*found) != kGameExe) {
        window_->messageBox("インストールされたホルダーにジモルガ本体がありません。\n\n"
                            "ジモルガ本体と同じホルダー上にインストールして下さい。\n\n"
                            "                            終了します！",
                            "環境チェックエラー3", MessageStyle::CriticalOk);
        return closeAndEnd(kGameMissing);
    }

    // One spelling of the set's folder for every step from here on: the
    // VirtualStore and the elevated copy know it by its normal form alone.
    const auto setFolder = platform_.files.normalFolder(mainDir_ + edition_.setFolder);
    if (!setFolder) return failUnexpectedly(setFolder.error());
    setFolder_ = *setFolder;
    return std::nullopt;
}

struct Form1::DataFile {
    DataFile(const std::string& fileName, bool isQuestion) : name(fileName), question(isQuestion) {}

    const std::string& name;
    bool question;  // the set's question file, or else its picture file
    std::string source;
    std::string target;
    // None where the source is its own target: started from the set's own
    // folder, or from one it links to.
    std::unique_ptr<platform::HeldFile> held;
    bool handedOver = false;  // to the elevated copy
    platform::Digest digest;  // of the source, as the copy read it
    bool provenByCopy = false;  // the copy read itself back, and matched

    bool inPlace() const { return !held; }
};

Outcome Form1::install() {
    // Usually fails only because the folder is there from an earlier run; a real
    // problem shows up as a failed copy. One this user may not make, in a game
    // under Program Files, is left to the elevated copy.
    const auto folderMade = platform_.files.createFolder(setFolder_);
    const bool folderRefused =
        !folderMade && folderMade.error().number == platform::kPermissionDenied;

    // From the first copy until the settings are saved a logoff waits, and is told why.
    shutdownHold_ = window_->holdShutdown(kInstalling);
    showWorking(true);
    DataFiles files = {{edition_.questionFile, true}, {edition_.pictureFile, false}};
    if (const auto ended = holdSources(files)) return *ended;
    if (const auto ended = copyOwn(files, folderRefused)) return *ended;
    if (const auto ended = copyElevated(files)) return *ended;
    if (const auto ended = proveCopies(files)) return *ended;
    // The game reads a set an older setup left in the VirtualStore first: until
    // that copy is the new one too, the set is not installed.
    if (const DataFile* stale = refreshVirtualStore(files))
        return failCopy(*stale, false, causeOf("VirtualStore のコピーを置き換えられません"));
    // The set is recorded, and on disk, before any source goes: a setup that
    // ends here, or is ended from outside from here on, leaves either the
    // sources for a rerun or the set installed and recorded.
    if (const auto unsaved = recordSet()) return *unsaved;
    deleteSources(files);
    return complete();
}

// Each source is held and looked at before the first copy, so that no file of
// the set goes over an installed one unless the other is there to follow it.
// An empty one, which a download cut short leaves, is a missing one.
std::optional<Outcome> Form1::holdSources(DataFiles& files) {
    for (DataFile& file : files) {
        file.source = sourceDir_ + file.name;
        file.target = setDir() + file.name;
        // Copying the file onto itself and then deleting the source would leave nothing.
        if (!platform_.files.sameFile(file.source, file.target)) {
            // Opened by this user: what the elevated copy reads is what this user may read.
            auto held = platform_.files.holdForReading(file.source);
            if (!held) {
                if (held.error().number == platform::kFileNotFound)
                    return endAtMissingSource(files, file, held.error());
                return failCopy(file, false, held.error());
            }
            file.held = std::move(*held);
        }
        // Asked once it is held, so that it stays as it is found.
        const auto filled = platform_.files.isNonEmptyFile(file.source);
        if (!filled) return failCopy(file, false, filled.error());
        if (!*filled)
            return endAtMissingSource(files, file, {0, 0, "空のファイル：" + file.source});
    }
    return std::nullopt;
}

Outcome Form1::endAtMissingSource(DataFiles& files, const DataFile& file,
                                  const platform::Error& cause) {
    // Nothing is copied now; a leftover twin of the installed file may go.
    for (DataFile& each : files) each.held.reset();
    if (const auto ended = adoptInstalledSet(file.name)) return *ended;
    return failCopy(file, true, cause);
}

// The game's folder is every account's, the settings are this account's
// alone: a set another account installed is in place, its sources long gone.
std::optional<Outcome> Form1::adoptInstalledSet(const std::string& missing) {
    const std::string& question = edition_.questionFile;
    const std::string& picture = edition_.pictureFile;
    const auto flag = platform_.settings.get(kApp, kSystem, edition_.installedFlag, "0");
    if (!flag) return std::nullopt;  // not known: the warning, as ever
    for (const std::string& name : {question, picture}) {
        const auto there = platform_.files.isNonEmptyFile(setDir() + name);
        if (!there || !*there) return std::nullopt;
    }
    if (*flag == "1") {
        removeTwinLeftover(missing == question ? picture : question);
        return std::nullopt;
    }
    if (const auto unsaved = recordSet()) return unsaved;
    platform_.notes.note("出題ファイルはインストール済み（" + setDir() +
                         "）：このアカウントの設定に記録しました");
    return complete();
}

// A setup ended between its two deletions leaves the set installed and
// recorded with one source still beside it, which would otherwise stay there
// for good. Only a true twin of the installed file goes, and never the
// installed file itself under a second name.
void Form1::removeTwinLeftover(const std::string& name) {
    const std::string leftover = sourceDir_ + name;
    const std::string installed = setDir() + name;
    const auto there = platform_.files.isNonEmptyFile(leftover);
    if (!there || !*there || platform_.files.sameFile(leftover, installed)) return;
    const auto twin = platform_.files.sameContents(leftover, installed);
    if (!twin || !*twin) return;
    platform_.notes.note("インストール済みと同じ内容の残りを削除します：" + leftover);
    (void)platform_.files.deleteFile(leftover);
}

std::optional<Outcome> Form1::copyOwn(DataFiles& files, bool folderRefused) {
    bool elevate = false;
    for (DataFile& file : files) {
        if (file.inPlace()) continue;
        if (elevate) {
            file.handedOver = true;
            continue;
        }
        const auto copied = platform_.files.copyFile(file.source, file.target);
        if (copied) {
            file.digest = copied->digest;
            if (const auto& back = copied->readBack) {
                if (!back->same) return failCopy(file, false, causeOf(kCopyDiffers));
                file.provenByCopy = true;
            }
            continue;
        }
        // Rights are asked for only where the set's folder refuses this user:
        // its temporary file, or the folder itself, so that no file fits in.
        const int why = copied.error().number;
        const bool refused =
            why == platform::kPermissionDenied || (folderRefused && why != platform::kFileNotFound);
        if (!refused) return failCopy(file, why == platform::kFileNotFound, copied.error());
        elevate = file.handedOver = true;
    }
    return std::nullopt;
}

std::optional<Outcome> Form1::copyElevated(DataFiles& files) {
    if (!files[0].handedOver && !files[1].handedOver) return std::nullopt;
    // Read here while the elevated copy reads the same bytes, through the
    // same handle: the source is read once from its medium, the copy's
    // proof taken from what this user may read.
    for (DataFile& file : files)
        if (file.handedOver) file.held->startDigest();
    const platform::Result<int> end = runElevatedCopy(files);
    for (DataFile& file : files) {
        if (!file.handedOver) continue;
        switch (elevatedCopyOutcome(end, file.question)) {
            case CopyOutcome::Copied: {
                const auto digest = file.held->digest();
                if (!digest) return failCopy(file, false, digest.error());
                file.digest = *digest;
                break;
            }
            case CopyOutcome::NotCopied:
                return failCopy(file, false, elevatedEndCause(end));
            case CopyOutcome::AdministratorNeeded:
                shutdownHold_.reset();
                showWorking(false);
                return closeAndEnd(kAdministratorNeeded);
        }
    }
    return std::nullopt;
}

// A copy reported done is no proof: one ended from outside, or a write the
// disk lost, would otherwise cost the sources. Read back from the disk, not
// from what the system's cache kept of the writes, before anything depends on
// it; a copy that read itself back as it went needs no second reading.
std::optional<Outcome> Form1::proveCopies(const DataFiles& files) {
    for (const DataFile& file : files) {
        if (file.inPlace() || file.provenByCopy) continue;
        const auto back = platform_.files.readBack(file.target, file.digest);
        if (!back) return failCopy(file, false, back.error());
        if (!back->same) return failCopy(file, false, causeOf(kCopyDiffers));
    }
    return std::nullopt;
}

std::optional<Outcome> Form1::recordSet() {
    const std::string& setSection = edition_.setFolder;
    // The first failure is what the log blames.
    std::optional<platform::Error> notSaved;
    const auto noted = [&notSaved](const platform::Status& status) {
        if (!status && !notSaved) notSaved = status.error();
        return status.has_value();
    };
    bool saved = true;
    const auto lastUse = platform_.settings.get(kApp, kSystem, "LastUse", "0");
    const auto lastUseNumber = lastUse ? toWholeNumber(*lastUse) : std::nullopt;
    if (lastUseNumber.value_or(0) == 0) {
        saved &= noted(platform_.settings.save(kApp, kSystem, "LastUse", edition_.lastUse));
    }
    saved &= noted(platform_.settings.save(kApp, setSection, "LevelNum", "17"));
    saved &= noted(platform_.settings.save(kApp, setSection, "RecPlayerNum", "0"));
    // What is not known to be on disk is not recorded. The flag goes last, on
    // disk after the rest: a rerun finds the set recorded only where it is
    // recorded whole, and records it again where it is not.
    saved &= noted(platform_.settings.flush(kApp));
    if (saved)
        saved = noted(platform_.settings.save(kApp, kSystem, edition_.installedFlag, "1")) &&
                noted(platform_.settings.flush(kApp));
    // Recorded and on disk: a logoff from here on finds the set complete.
    shutdownHold_.reset();
    if (saved) return std::nullopt;
    showWorking(false);
    window_->messageBox("ジモルガの設定を保存できませんでした。", "警告：設定保存不可",
                        MessageStyle::CriticalOk);
    return closeAndEnd(kSettingsNotSaved, notSaved);
}

// A source that will not go away does no harm. A source that is its own
// target is the installed file itself.
void Form1::deleteSources(DataFiles& files) {
    for (DataFile& file : files) {
        if (file.inPlace()) continue;
        file.held.reset();  // held without sharing its deletion
        (void)platform_.files.deleteFile(file.source);
    }
}

Outcome Form1::complete() {
    progress::Form2 form2(platform_, *window_, edition_.gradeLabel);
    // The set is installed and recorded by now; a progress window the system
    // cannot make takes nothing from that.
    (void)form2.showModal();

    showWorking(false);
    window_->messageBox("ジモルガ 【 " + edition_.gradeLabel +
                            " 】\n\n出題ファイルのインストールが完了しました。\n",
                        "セットアップ完了", MessageStyle::InformationOk);
    return closeAndEnd(kCompleted);
}

Outcome Form1::failCopy(const DataFile& file, bool missing, const platform::Error& cause) {
    shutdownHold_.reset();  // the box waits for the person, a logoff need not
    showWorking(false);
    if (missing) {
        window_->messageBox(file.question ? edition_.questionMissingText
                                          : edition_.pictureMissingText,
                            "警告：出題ファイル検出不可", MessageStyle::CriticalOk);
        return closeAndEnd(file.question ? kQuestionFileMissing : kPictureFileMissing, cause);
    }
    window_->messageBox(file.question ? edition_.questionNotCopiedText
                                      : edition_.pictureNotCopiedText,
                        "警告：出題ファイルコピー不可", MessageStyle::CriticalOk);
    return closeAndEnd(file.question ? kQuestionFileNotCopied : kPictureFileNotCopied, cause);
}

platform::Result<int> Form1::runElevatedCopy(const DataFiles& files) {
    const auto handle = [](const DataFile& file) {
        return file.handedOver ? file.held->handleValue() : std::uint64_t{0};
    };
    const ElevatedCopyOrder order{setFolder_, platform_.elevation.processId(), handle(files[0]),
                                  handle(files[1])};
    waitingForElevated_ = true;
    window_->setMousePointer(platform::MousePointer::Hourglass);
    auto end = platform_.elevation.runElevated(elevatedCopyArguments(order), *window_);
    waitingForElevated_ = false;
    return end;
}

// Only files of this set that are there already: the VirtualStore is the
// system's, and the rest of it is not ours to touch. A copy there that is
// read-only, as one from a CD is, is ours all the same.
const Form1::DataFile* Form1::refreshVirtualStore(const DataFiles& files) {
    const auto store = virtualStoreFolder(setDir(), platform_.files.virtualStore());
    if (!store) return nullptr;
    for (const DataFile& file : files) {
        const std::string stale = *store + file.name;
        const auto found = platform_.files.findFile(stale);
        if (!found) return &file;
        if (upperAscii(*found) != file.name) continue;
        if (!platform_.files.clearReadOnly(stale)) return &file;
        const auto copied = platform_.files.copyFile(file.target, stale);
        if (!copied) return &file;
        if (copied->readBack) {
            if (!copied->readBack->same) return &file;
            continue;
        }
        const auto back = platform_.files.readBack(stale, copied->digest);
        if (!back || !back->same) return &file;
    }
    return nullptr;
}

Outcome Form1::failUnexpectedly(const platform::Error& error) {
    window_->messageBox(unexpectedErrorText(error), kUnexpectedErrorTitle,
                        MessageStyle::CriticalOk);
    return closeAndEnd(kUnexpectedError, error);
}

// Nothing of the setup runs after it: the caller returns the outcome at once.
// A quit posted from outside closed what was on the screen unanswered, and
// that is why the setup ends here, where nothing else is said to be.
Outcome Form1::closeAndEnd(int exitCode, std::optional<platform::Error> cause) {
    if (!cause && window_->quitRequested()) cause = causeOf(kQuitRequested);
    window_->unload();
    return {exitCode, std::move(cause)};
}

}  // namespace setup
