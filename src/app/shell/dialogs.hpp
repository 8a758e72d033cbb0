#pragma once
// The five small windows over the main window: the first-run shortcut offer,
// the notice after an update, the offer of a newer release, the invitation
// to the home page and the close question. Each button acts in the frame in
// which it is clicked.

#include "app/shell/window_shell.hpp"
#include "records/update_manifest.hpp"

namespace quorvel::app::shell {

class WatcherApp;

/// "토링이 시작하기".
void start_window(WatcherApp& app);
/// "업데이트 완료", while a notice is held.
void update_done_window(WatcherApp& app);
/// "새 버전 알림" for the release the loop reported.
void new_version_window(WatcherApp& app, const records::UpdateManifest& manifest);
/// "토링이 홈페이지".
void homepage_prompt(WatcherApp& app);
/// "창 닫기".
void close_dialog(WatcherApp& app, Frame& frame);

} // namespace quorvel::app::shell
