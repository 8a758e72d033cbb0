#include "update/update_install.hpp"

#include "core/console.hpp"
#include "core/console_text.hpp"
#include "core/text.hpp"
#include "core/version.hpp"
#include "platform/file_lock.hpp"
#include "platform/user_file.hpp"
#include "records/data_dir.hpp"
#include "update/maker_http.hpp"
#include "update/sodium_ready.hpp"

#include <array>
#include <cerrno>
#include <system_error>
#include <thread>

namespace quorvel::update {

namespace fs = std::filesystem;

namespace {

// Paths are shown as text; bytes that are not UTF-8 become U+FFFD.
std::string display_path(const fs::path& path)
{
    const std::string& raw = path.native();
    std::string out;
    std::size_t i = 0;
    while (i < raw.size()) {
        auto c = static_cast<unsigned char>(raw[i]);
        std::size_t len = c < 0x80 ? 1
            : (c & 0xE0) == 0xC0   ? 2
            : (c & 0xF0) == 0xE0   ? 3
            : (c & 0xF8) == 0xF0   ? 4
                                   : 0;
        if (len > 0 && i + len <= raw.size()
            && is_valid_utf8(std::string_view(raw).substr(i, len))) {
            out.append(raw, i, len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

void remove_quietly(const fs::path& path)
{
    std::error_code ignored;
    fs::remove(path, ignored);
}

bool same_digest(std::string_view expected, std::string_view actual)
{
    expected = trim_ascii_space(expected);
    if (expected.size() != actual.size())
        return false;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        auto lower
            = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(expected[i]) != lower(actual[i]))
            return false;
    }
    return true;
}

fs::path notice_path()
{
    return records::data_dir() / "update_notice.txt";
}

bool already_tried(std::string_view version, const Result<fs::path>& exe)
{
    return exe ? update_already_tried(version, *exe) : update_already_tried(version);
}

bool stop_requested(const InstallSteps& steps)
{
    return steps.stop_requested && steps.stop_requested();
}

} // namespace

Result<void> relaunch_installed(const fs::path& exe, std::string_view version)
{
    return platform::start_program(
        exe, platform::current_arguments(), "QUORVEL_UPDATED_TO", version);
}

fs::path update_lock_path(const fs::path& exe)
{
    return exe_sibling_path(exe, ".update-lock");
}

void cleanup_update_leftovers(const fs::path& exe)
{
    remove_quietly(exe_sibling_path(exe, ".old"));
    // Another copy of the program may be writing its ".new" right now: it
    // holds the update lock meanwhile. Without a lock file the ".new" is a
    // leftover; so it is when no update holds the file (one that was killed
    // left it behind), and that lock file goes too, removed while locked. A
    // lock file that cannot be opened at all guards nothing, and the file
    // goes as before. Nothing is created here.
    const fs::path lock_path = update_lock_path(exe);
    auto lock = platform::FileLock::try_lock(lock_path, platform::LockOpen::ExistingOnly);
    if (lock || lock.error().kind() != ErrorKind::LockHeld)
        remove_quietly(exe_sibling_path(exe, ".new"));
    if (lock)
        remove_quietly(lock_path);
    // A recorded version newer than the running one stays, so that the
    // update check keeps refusing a release that does not report it.
    if (auto state = read_update_state(exe); state && !version_is_newer(*state, kRunningVersion))
        remove_quietly(exe_sibling_path(exe, ".update-state"));
}

void cleanup_update_leftovers()
{
    if (auto exe = platform::current_exe())
        cleanup_update_leftovers(*exe);
}

void write_update_notice(std::string_view version, std::string_view notes)
{
    fs::path path = notice_path();
    std::error_code ignored;
    fs::create_directories(path.parent_path(), ignored);
    (void)platform::replace_user_file(
        path, fmt::format("{}\n{}", version, without_control_chars(notes)));
}

std::optional<UpdateNotice> take_update_notice()
{
    fs::path path = notice_path();
    // The notes come from a manifest, which is at most kManifestBodyLimit.
    auto text = platform::read_user_file(path, kManifestBodyLimit);
    if (!text || !is_valid_utf8(*text))
        return std::nullopt;
    remove_quietly(path);
    std::string_view all = *text;
    auto line_feed = all.find('\n');
    std::string_view version = trim_ascii_space(all.substr(0, line_feed));
    std::string_view notes = line_feed == std::string_view::npos
        ? std::string_view()
        : trim_ascii_space(all.substr(line_feed + 1));
    if (version.empty())
        return std::nullopt;
    // A notice file may have been put there by anyone: the window draws
    // only its text.
    return UpdateNotice { std::string(version), without_control_chars(notes) };
}

// The update lock of one installation: its file is made when the
// installation is about to write ".new", and removed, while still locked,
// when the object goes, whatever the outcome. A lock taken on a file that a
// clean-up or an ending update removed meanwhile guards nothing, so a lock
// counts only once a second open of the file at the path cannot lock it,
// which tells that the path still names the file held.
namespace {
class UpdateLock {
public:
    /// The lock, or an unguarded one when its file cannot be made (the
    /// writing of ".new" then meets the same fault); an error while another
    /// update holds it.
    static Result<UpdateLock> take(const fs::path& path)
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            auto lock = platform::FileLock::try_lock(path, platform::LockOpen::CreateOrOpen);
            if (!lock && lock.error().kind() == ErrorKind::LockHeld)
                return fail("다른 업데이트가 진행 중입니다");
            if (!lock)
                return UpdateLock {};
            auto again = platform::FileLock::try_lock(path, platform::LockOpen::ExistingOnly);
            if (again || again.error().sys_errno() == ENOENT)
                continue; // the file held is no longer at the path
            return UpdateLock(path, std::move(*lock));
        }
        return fail("다른 업데이트가 진행 중입니다");
    }

    UpdateLock() = default;
    UpdateLock(UpdateLock&&) = default;
    UpdateLock& operator=(UpdateLock&&) = delete;
    ~UpdateLock()
    {
        if (lock_.holds())
            remove_quietly(path_);
    }

private:
    UpdateLock(fs::path path, platform::FileLock lock)
        : path_(std::move(path))
        , lock_(std::move(lock))
    { }
    fs::path path_;
    platform::FileLock lock_;
};
} // namespace

// The release as it arrives: written to the ".new" file, which is created at
// the first piece, and hashed on the way, so memory stays flat whatever the
// server sends. The file is private to its owner until it is finished, and
// removed unless it is.
namespace {
class ReleaseSink {
public:
    explicit ReleaseSink(fs::path path)
        : path_(std::move(path))
    {
        crypto_hash_sha256_init(&hashing_);
    }

    /// Takes one piece of the body; false (the download stops) when it
    /// could not be written.
    bool take(std::string_view piece)
    {
        if (!file_) {
            auto created = platform::NewFile::create(path_);
            if (!created) {
                write_failure_ = created.error();
                return false;
            }
            file_.emplace(std::move(*created));
        }
        if (auto written = file_->write(piece); !written) {
            write_failure_ = written.error();
            return false;
        }
        crypto_hash_sha256_update(
            &hashing_, reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
        return true;
    }

    const std::optional<Error>& write_failure() const { return write_failure_; }
    bool empty() const { return !file_ || file_->size() == 0; }

    /// The SHA-256 of everything taken, in lower-case hex.
    std::string digest()
    {
        std::array<std::uint8_t, crypto_hash_sha256_BYTES> digest {};
        crypto_hash_sha256_final(&hashing_, digest.data());
        return to_hex_lower(digest);
    }

    Result<void> finish(unsigned mode) { return file_->finish(mode); }

private:
    fs::path path_;
    std::optional<platform::NewFile> file_;
    std::optional<Error> write_failure_;
    crypto_hash_sha256_state hashing_;
};
} // namespace

// Downloads the release of the signed manifest to `new_path` and keeps it
// only when its digest is the manifest's; it gets the permission bits of
// the executable `exe` it is to replace.
static Result<void> download_verified(const records::UpdateManifest& manifest,
    const InstallSteps& steps, const fs::path& exe, const fs::path& new_path)
{
    remove_quietly(new_path);
    ReleaseSink sink(new_path);
    auto body = maker_http::get(maker_http::Request { .url = manifest.url,
        .timeout = steps.download_timeout,
        .body_limit = steps.download_limit,
        .on_body = [&](std::string_view piece) { return sink.take(piece); },
        .stop_requested = steps.stop_requested });
    if (sink.write_failure())
        return fail_fmt("새 실행파일 쓰기 실패: {}", sink.write_failure()->message());
    if (!body) {
        if (body.error().kind() == ErrorKind::BodyFailed)
            return fail_fmt("다운로드 본문 읽기 실패: {}", body.error().message());
        return fail_fmt("다운로드 요청 실패: {}", body.error().message());
    }
    if (sink.empty())
        return fail("다운로드 본문이 비어 있음");

    std::string actual = sink.digest();
    if (!same_digest(manifest.sha256, actual))
        return fail_fmt("sha256 불일치(기대 {}, 실제 {})", manifest.sha256, actual);

    // The release gets the permission bits of the file it replaces.
    unsigned mode = platform::permission_bits(exe).value_or(0755);
    if (auto written = sink.finish(mode); !written)
        return fail_fmt("새 실행파일 쓰기 실패: {}", written.error().message());
    return {};
}

// Puts the downloaded release at `new_path` in place of the executable
// `exe`, which is kept as `old_path` meanwhile. The backup is a second name
// of the running executable, which stays in place; the rename then replaces
// it in one step, so whenever the process is stopped, a runnable program
// exists at the executable path. A rename that keeps failing puts the backup
// back.
static Result<void> swap_with_rollback(const fs::path& exe, const fs::path& new_path,
    const fs::path& old_path, const InstallSteps& steps)
{
    remove_quietly(old_path);
    if (auto kept = steps.backup(exe, old_path); !kept)
        return fail_fmt("기존 실행파일 이름변경 실패: {}", kept.error().message());

    std::string last_error;
    for (int attempt = 0; attempt < 5; ++attempt) {
        auto moved = steps.rename(new_path, exe);
        if (moved)
            return {};
        last_error = moved.error().message();
        std::this_thread::sleep_for(steps.rename_retry_wait);
    }
    // The executable was never replaced, as a failed rename changes
    // nothing; putting the backup back makes sure of it. Renaming one hard
    // link over another of the same file leaves both names.
    auto restored = steps.rename(old_path, exe);
    if (restored) {
        remove_quietly(new_path);
        remove_quietly(old_path);
        return fail_fmt("새 실행파일 적용 실패(롤백 완료, 현재 버전 유지): {}", last_error);
    }
    print_err(
        "[update] 치명적: 새 실행파일 적용 실패({}) + 원본 복구 실패({}). 백업 보존: {} → 이 "
        "파일을 {} 로 "
        "직접 옮겨 복구하세요.\n",
        last_error, restored.error().message(), display_path(old_path), display_path(exe));
    return fail_fmt(
        "실행파일 교체 실패 — 원본이 {} 에 백업됨(수동 복구 필요)", display_path(old_path));
}

static Error install_release(const records::UpdateManifest& manifest, const InstallSteps& steps)
{
    auto exe_found = steps.executable_path();
    if (!exe_found)
        return Error(fmt::format("현재 실행파일 경로 확인 실패: {}", exe_found.error().message()));
    const fs::path exe = *exe_found;
    // Whoever hands a manifest in, only one signed with the key the program
    // trusts is downloaded and installed.
    if (auto verified = verify_manifest(manifest, steps.public_key_hex); !verified)
        return std::move(verified).error();

    print_out("[update] v{} 다운로드 중… ({})\n", manifest.version, manifest.url);
    if (!sodium_ready())
        return Error("sha256 계산 실패: libsodium 초기화 실패");
    const fs::path new_path = exe_sibling_path(exe, ".new");
    const fs::path old_path = exe_sibling_path(exe, ".old");
    // Held while ".new" exists, so that the start of another copy does not
    // delete the ".new" being written.
    auto taken = UpdateLock::take(update_lock_path(exe));
    if (!taken)
        return Error(fmt::format("새 실행파일 쓰기 실패: {}", taken.error().message()));
    std::optional<UpdateLock> lock(std::move(*taken));
    if (auto downloaded = download_verified(manifest, steps, exe, new_path); !downloaded)
        return std::move(downloaded).error();
    // A stop that came with the last piece of the download: nothing is
    // swapped, and the finished download goes too.
    if (stop_requested(steps)) {
        remove_quietly(new_path);
        return Error("중지 요청");
    }
    if (auto swapped = swap_with_rollback(exe, new_path, old_path, steps); !swapped)
        return std::move(swapped).error();
    // The ".new" is the executable now: nothing is left to guard.
    lock.reset();

    write_update_state(exe, manifest.version);
    print_out("[update] v{} 적용 완료 — 재시작합니다.\n", manifest.version);
    // The line must reach a redirected stream before this process ends.
    flush_console();
    if (auto started = steps.relaunch(exe, manifest.version); !started)
        return Error(fmt::format(
            "재실행 실패: {} (다음 실행부터 새 버전이 적용됩니다)", started.error().message()));
    steps.exit(0);
    return Error("재실행 후 종료 실패");
}

Error apply_update(const records::UpdateManifest& manifest, const InstallSteps& steps)
{
    // Every step leaves a runnable executable in place, so an exception
    // (memory exhausted) is reported like any failed step.
    try {
        return install_release(manifest, steps);
    } catch (const std::exception&) {
        return Error("메모리 부족");
    }
}

namespace {

// What sets the two update flows apart: their lines, and whether an
// up-to-date check is reported.
struct FlowTexts {
    /// With the check's error.
    const char* check_failed;
    /// With the running version; null says nothing.
    const char* up_to_date;
    /// With the offered version.
    const char* already_tried;
    /// With the offered and the running version, and the notes line (used
    /// by the command only).
    const char* found;
    /// With the installation's error.
    const char* apply_failed;
    /// The whole line when the flow ran out of memory.
    const char* out_of_memory;
};

constexpr FlowTexts kCommandTexts {
    .check_failed = "[update] 점검 실패: {}\n",
    .up_to_date = "[update] 최신 버전입니다(v{}).\n",
    .already_tried = "[update] v{} 적용을 이미 시도했으나 여전히 새 버전으로 보입니다 — 루프 "
                     "방지로 건너뜁니다(배포 매니페스트/실파일 버전 불일치 가능).\n",
    .found = "[update] 새 버전 v{} 발견(현재 v{}).{}\n",
    .apply_failed = "[update] 적용 실패: {}\n",
    .out_of_memory = "[update] 점검 실패: 메모리 부족\n",
};

constexpr FlowTexts kAtStartTexts {
    .check_failed = "[update] 업데이트 점검 건너뜀: {}\n",
    .up_to_date = nullptr,
    .already_tried
    = "[update] v{} 자동 적용을 이미 시도함 — 루프 방지로 현재 버전으로 계속합니다.\n",
    .found = "[update] 새 버전 v{} 자동 적용 중(현재 v{})…\n",
    .apply_failed = "[update] 자동 업데이트 실패(현재 버전으로 계속): {}\n",
    .out_of_memory = "[update] 업데이트 점검 건너뜀: 메모리 부족\n",
};

// Check, report, install: the leftovers of an earlier update are removed, a
// release already tried is not tried again (its manifest and its program
// disagree about the version), and the notice for the next window start is
// written before the installation, which ends the process when it succeeds.
void update_flow(const FlowTexts& texts, const InstallSteps& steps)
{
    auto exe = steps.executable_path();
    if (exe)
        cleanup_update_leftovers(*exe);
    auto offer = check_for_update(steps.public_key_hex, steps.stop_requested);
    // A stop ends the flow with its own line, whatever the check gave.
    if (stop_requested(steps)) {
        print_err_text(kUpdateStoppedLine);
        return;
    }
    if (!offer) {
        print_err(fmt::runtime(texts.check_failed), offer.error().message());
        return;
    }
    if (!*offer) {
        if (texts.up_to_date)
            print_out(fmt::runtime(texts.up_to_date), kRunningVersion);
        return;
    }
    const records::UpdateManifest& m = **offer;
    if (already_tried(m.version, exe)) {
        print_err(fmt::runtime(texts.already_tried), m.version);
        return;
    }
    std::string notes_part
        = m.notes.empty() ? std::string() : fmt::format("\n  - {}", console_safe(m.notes));
    print_out(fmt::runtime(texts.found), m.version, kRunningVersion, notes_part);
    write_update_notice(m.version, m.notes);
    Error failure = apply_update(m, steps);
    if (stop_requested(steps)) {
        print_err_text(kUpdateStoppedLine);
        return;
    }
    print_err(fmt::runtime(texts.apply_failed), failure.message());
}

// An exception (memory exhausted, say) ends an update flow with its line on
// standard error, never the program: the start-up goes on, the command ends
// as after any failed update.
void update_flow_without_exceptions(const FlowTexts& texts, const InstallSteps& steps)
{
    try {
        update_flow(texts, steps);
    } catch (const std::exception&) {
        print_err_text(texts.out_of_memory);
    }
}

} // namespace

void run_self_update(const InstallSteps& steps)
{
    update_flow_without_exceptions(kCommandTexts, steps);
}


void auto_update_at_start(const InstallSteps& steps)
{
    update_flow_without_exceptions(kAtStartTexts, steps);
}


} // namespace quorvel::update
