// What the export page does that needs no page of its own: the class-wide "DefaultExportFPS" with the
// page class's texts, the still image its export button saves, and the queuing of export_job. The
// export page's class calls these with itself as the export_panel; every call runs on the GUI thread.
#pragma once
#include <cstdint>
#include <functional>

#include "sos/ktext/kresult.h"

class a_class;
class export_panel;
class gadget;
class gui;
class item_strip;
class project_session;

// The rate the rate box starts with when the class-wide member holds none that can be used.
constexpr double kDefaultExportFps = 15;

// The page class's texts ("err_pathfile", "err_no_bump", "err_encode") and its persistent class-wide
// float "DefaultExportFPS": K_OK, or K_FAIL when one cannot be made.
kresult declare_export_page_class(a_class* page_class);
// The rate the page's rate box shows: the member's value; 15, stored back, when it is 0, negative or
// above 100 (or missing).
double default_export_fps(a_class* page_class);
// An accepted rate into the member (saved with the class's preferences): K_OK, or K_FAIL without it.
kresult store_default_export_fps(a_class* page_class, double fps);

// The export button's still image: with video on, readable size boxes, a bound strip and a time line,
// the item's frame at the current time is scaled to the box size (8 to 32000 a side) and saved by the
// image writer of the file name's extension, at quality 100, into the day's export folder when the name
// has no folder. K_OK when the button's work was a still image (saved, its path in the status line,
// or failed with the page class's message); K_FAIL when it was not (the button then queues an export).
kresult export_still(project_session* editor, export_panel* page, a_class* page_class);

// The export button's export: export_job gets the page's strip and settings and is queued with the
// editor, the notify gadget told when it has ended. K_OK; K_EXISTS while the export runs (nothing is
// queued); K_FAIL without an editor or the job.
kresult queue_export(project_session* editor, export_panel* page, gadget* notify);

// An export or a preview of the strip's item, begun by go: at once when none of the media of its tree
// is missing (go's result); else only once the user, asked over the editor, chose to export anyway
// (K_OK while the question waits). A cancel says so in the status line and on the page. When the
// question cannot be put, go runs at once: the export's last report still names the missing media.
kresult export_after_asking(project_session* editor, gui* g, export_panel* page, item_strip* strip,
                            std::function<kresult(gui*)> go);
// Why a job could not start (one runs already): in the status line and on the page.
void refuse_busy_export(project_session* editor, export_panel* page);
