// Until the settings, watch list and alert list are built, their places in
// the central panel stay empty.

#include "app/panel_slots.hpp"

// FIXME: draw the settings section and the add-and-edit form here.
void watch_form_section(WatcherApp&, Frame&, const StatusSnapshot&)
{ }

// FIXME: draw the watch list and its heading here.
void watch_list(WatcherApp&, Frame&, const StatusSnapshot&)
{ }

// FIXME: draw the recent-alerts heading row here.
void recent_alerts_header(WatcherApp&, Frame&, const StatusSnapshot&)
{ }

// FIXME: draw the recent alert rows (or their empty note) here.
void alert_rows(WatcherApp&, Frame&, const StatusSnapshot&)
{ }
