/*
 * Prints the command summary to standard output: each subcommand with its arguments and a short
 * note, and the tray desktop app that runs when no subcommand is given.
 */
#include "cli/commands.hpp"
#include "core/console.hpp"

namespace quorvel::cli {

void print_usage()
{
    // The text is written unformatted, so no brace in it can act as a placeholder. A failed write
    // does not throw; it only sets the stream's error mark, which finish_console_output reports.
    print_out_text(
        "quorvel — 시세 등대\n"
        "  (서브커맨드 없이 실행하면 트레이 데스크톱 앱이 열립니다)\n"
        "usage:\n"
        "  quorvel                          # 트레이 데스크톱 앱(기본)\n"
        "  quorvel init-config [path]       # 샘플 설정 생성\n"
        "  quorvel check <config.json>      # 1회 점검(조건 충족 매물 출력)\n"
        "  quorvel watch [config.json]      # 감시 시작(폴링+알림, 시작 시 자동 업데이트)\n"
        "  quorvel watch --no-update        # 자동 업데이트 없이 감시 시작\n"
        "  quorvel self-update              # 수동 업데이트 점검·적용\n"
        "  quorvel which <url>              # URL 담당 어댑터 확인\n"
        "  quorvel parse-file <url> <html>  # 저장된 HTML을 파싱해 매물 출력\n"
        "  quorvel demo                     # 엔진 동작 데모\n");
}

} // namespace quorvel::cli
