#pragma once
// Where the labelled widgets and the dialog windows of the last frame were
// drawn. The window tests use it to click a button by its label through the
// toolkit's real input; recording costs a few small copies per frame.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::app::ui {

struct ProbeRect {
    float x0, y0, x1, y1;
    float centre_x() const { return (x0 + x1) / 2; }
    float centre_y() const { return (y0 + y1) / 2; }
};

/// Names the file to which each changed record of the frames to come is
/// written (the window's start calls it once, with what the program's entry
/// was given): the window tests of a built program read it there. With none,
/// nothing is written.
void probe_publish_to(std::optional<std::filesystem::path> target);

/// Start and end of a frame's record (the shell calls them).
void probe_begin_frame();
void probe_end_frame();
/// Writes the last finished frame's record to the file named by
/// `probe_publish_to`, when it changed. The shell calls it once the frame
/// is over, its text input switched for the field being edited included, so
/// that a test that reads the record can act on all of it.
void probe_publish();
/// Records the last drawn widget under `label`.
void probe_item(std::string_view label);
/// Records `rect` (a window, an area of several widgets) under `label`.
void probe_area(std::string_view label, ProbeRect rect);
/// Records that the window `title` was shown in this frame.
void probe_window(std::string_view title);

/// How wide a widget's text was drawn against the room its frame leaves for
/// text (the frame's width less its padding and arrow).
struct ProbeFit {
    std::string label;
    float text_width = 0;
    float room = 0;
};
/// Records the text width and the room of the widget `label`.
void probe_fit(std::string_view label, float text_width, float room);
/// The fits recorded in the last finished frame, in drawing order.
std::vector<ProbeFit> probe_fits();

/// The rectangle of `label` in the last finished frame.
std::optional<ProbeRect> probe_find(std::string_view label);
/// Whether `title` was shown in the last finished frame.
bool probe_window_shown(std::string_view title);
/// The titles shown in the last finished frame, in drawing order.
std::vector<std::string> probe_windows();

} // namespace quorvel::app::ui
