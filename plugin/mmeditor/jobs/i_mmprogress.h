// MMProgress: the editor's progress page. It shows the running job's title, an info line and a
// progress bar with a cancel button, and the questions a job asks: a line to confirm with enter, a
// number to choose on a slider, or a content of the job's own (the codec choice). The state, the
// answers and the texts live in the editor's job channel; this page shows them on the GUI thread at
// its ticks, at most one redraw a second, and its buttons answer through the channel.
#pragma once
#include <cstdint>

#include "kernel/a_ref.h"
#include "kernel/kstring.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "plugin/grafix/gadget/part_commands.h"
#include "sos/ktext/kresult.h"

class i_float;
class job_channel;
class project_session;
class progbar;
class prompt_content;
class slider;
class stringbox;

class MMProgress : public gadget {
 public:
  using base = gadget;
  MMProgress();
  ~MMProgress() override;

  // The button row (yes, no, enter, cancel), the user row, the title and info lines, the bar and the
  // folder view (made, never placed): K_OK, or K_FAIL at the first part that cannot be made.
  kresult OnAttach(gui* g) override;
  // Title at the top, buttons at the bottom, the bar above them while running or prompting, the info
  // line under the title, the user row in the rest; cancel (and enter while prompting) at the right of
  // the button row.
  kresult Layout(gui* g) override;
  // The background; the user row's content only while prompting; title, info and buttons; the bar
  // while running or prompting.
  kresult Draw(gui* g) override;
  // At most once per wall-clock second: a redraw of the editor when one is due, else of the page when
  // the state changed, else the page drawn again in place.
  kresult OnTick(gui* g, guievent_record* event) override;
  // Remembers whether the page is shown and redraws the editor: K_OK.
  kresult OnSelect(gui* g, bool selected) override;
  // Cancel, enter and the value slider; anything else goes to the gadget.
  object* Input(object* part) override;
  // Return answers the question as the enter button does; anything else goes to the gadget.
  kresult OnEvent(gui* g, guievent_record* event) override;

  // The editor whose job channel the page shows.
  void SetEditor(project_session* e) { editor = e; }
  project_session* GetEditor() const { return editor; }
  // The channel's state (0 idle or cancelled, 1 running, 2 prompting, 3 finished) and result; 0 and 1
  // without an editor.
  int32_t GetState() const;
  int32_t GetResult() const;
  bool IsCancelRequested() const;

  // ---- shown by the job channel on the GUI thread
  // A job begins: the page comes to the front, the bar back at 0, the tooltip given to the title.
  void ShowJobBegin(gui* g, const char* tooltip);
  void ShowTitle(const char* text);
  void ShowInfo(const char* text);
  void ShowFraction(double fraction);
  // The prompt's content (null: a read-only line asking for enter) in the user row: K_OK, or K_FAIL
  // when it cannot be placed (the row is then empty).
  kresult ShowPrompt(gui* g, prompt_content* content);
  // Empties the user row.
  void ClearPrompt(gui* g);

  // ---- the editor's own reports (GUI thread, while no job runs)
  // The title and the info line show the report (the media a project just loaded misses) until a job
  // begins or the report is cleared.
  void ShowReport(gui* g, const char* report_title, const char* report_info);
  // Empties the title and the info line when they show a report; a job's last words stay.
  void ClearReport(gui* g);
  bool IsReportShown() const { return report_shown; }

  // ---- the value prompt (a floatmmd class's number on a slider of 1000 steps)
  // The value row in the user row for an object of the class, printed with the format: K_OK, or K_FAIL
  // (and no value) when the class has no object or a part cannot be made.
  kresult BuildValueRow(gui* g, gadget* row, const char* class_name, const char* format);
  // The slider at the value (clamped to the range) and the value shown: K_OK, or K_FAIL without a value.
  kresult SetValue(gui* g, double value);
  // The value stored into the value object and printed into the value line: K_OK, or K_FAIL without a value.
  kresult ShowValue(gui* g, double value);
  // The value from the slider's position: K_OK, or K_FAIL without a value.
  kresult OnSliderMoved(gui* g);
  // Forgets the value and its class: K_FAIL.
  kresult ResetValue();
  // The value object's number (0 without one).
  double GetValue() const;
  bool HasValue() const { return value != nullptr; }

  stringbox* GetTitleBox() const { return title; }
  stringbox* GetInfoBox() const { return info; }
  gadget* GetUserRow() const { return user_row; }
  gadget* GetButtonRow() const { return button_row; }
  gadget* GetEnterButton() const { return enter_button; }
  gadget* GetCancelButton() const { return cancel_button; }
  gadget* GetYesButton() const { return yes_button; }
  gadget* GetNoButton() const { return no_button; }
  progbar* GetBar() const { return bar; }
  gadget* GetFolderView() const { return folder_view; }
  slider* GetValueSlider() const { return value_slider; }
  stringbox* GetValueTitle() const { return value_title; }
  stringbox* GetValueText() const { return value_text; }
  bool IsSelected() const { return selected; }

 private:
  job_channel* Channel() const;

  project_session* editor = nullptr;  // the editor owns this page; the parts are held by the gadget tree
  stringbox* title = nullptr;
  stringbox* info = nullptr;
  gadget* user_row = nullptr;
  gadget* button_row = nullptr;
  gadget* enter_button = nullptr;
  gadget* cancel_button = nullptr;
  gadget* yes_button = nullptr;
  gadget* no_button = nullptr;
  gadget* folder_view = nullptr;
  progbar* bar = nullptr;
  int64_t last_tick = -1;
  bool selected = false;
  bool needs_redraw = false;
  bool report_shown = false;

  // The value prompt: the value object of the asked class and the parts of its row while shown.
  a_ref value_ref{A_REF_HERE};
  i_float* value = nullptr;
  kstring format;
  stringbox* value_title = nullptr;
  slider* value_slider = nullptr;
  stringbox* value_text = nullptr;

  part_commands parts;  // the page's buttons and the value slider, and what a press of each does
};

// Asks for a number of a floatmmd class on the progress page, from the job's thread: K_OK and the value
// in out when the user entered one; K_FAIL without an out value, a page, or such a class, or when the
// user cancelled. A null or empty format is "%0.3f".
kresult ask_value(job_channel* channel, const char* class_name, double* out, const char* format);

object* mmprogress_factory();
// "MMProgress" from "gadget" with its texts: K_OK, or K_FAIL when it cannot be registered.
kresult register_mmprogress_class();
