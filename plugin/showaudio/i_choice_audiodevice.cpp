// choice_audiodevice: listing the devices, selecting with wrap-around, the lock while audio is queued,
// volume keys, and no room below two devices.
#include "plugin/showaudio/i_choice_audiodevice.h"

#include <new>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/kitem.h"
#include "kernel/klist.h"
#include "plugin/grafix/core/guievent_record.h"
#include "plugin/vekaudio/audiodevice.h"
#include "sos/ktext/kresult.h"

namespace {

const char* device_name(object* d) {
  // A missing device, member or text gives an empty string and never null, so callers can test the
  // first character directly.
  object* name = d ? d->GetMember("Name") : nullptr;
  return name && name->HasText() ? name->GetText() : "";
}

}  // namespace

choice_audiodevice::~choice_audiodevice() = default;

bool choice_audiodevice::CurrentIsBusy() {
  // The pointer is loaded once, so the null test and the call use the same device even if another
  // thread sees or makes a change in between.
  audiodevice* d = current.load();
  return d && d->HasQueuedAudio();
}

void choice_audiodevice::SetCurrent(audiodevice* d, const char* name) {
  // A null device clears only the pointer; the shown choice and the "CurrentDevice" member keep
  // their former values.
  current.store(d);
  if (!d) return;
  SetChoice(name);
  if (a_ref* r = FindMember("CurrentDevice")) r->Attach(d, "CurrentDevice");
}

kresult choice_audiodevice::ListDevices(bool for_capture) {
  ClearStrings();
  devices.clear();
  capture = for_capture;
  // Everything is emptied before the class is looked up, so after K_FAIL the list is empty and
  // there is no current device.
  current.store(nullptr);
  a_class* c = find_class("audiodevice");
  if (!c) return K_FAIL;
  klist listed;
  void** items = nullptr;
  int32_t count = 0;
  if (c->ListConstants(&listed, &items, &count, "audiodevice") == K_OK) {
    for (int32_t i = 0; i < count; i++) {
      auto* d = dynamic_cast<audiodevice*>(kitem<object>(items[i]));
      // Constants of another type and devices without a name are passed over. Each kept device
      // adds one string and one pointer, in the same order.
      if (!d || !*device_name(d)) continue;
      if (!(for_capture ? d->can_capture.load() : d->can_play.load())) continue;
      AddString(device_name(d));
      devices.push_back(d);
    }
  }
  kstring member;
  audiodevice* d = find_default_audio_device(&member, for_capture);
  // The default device becomes current even if it has no name or is not in the list; only a named
  // one found through a member also updates the shown choice and "CurrentDevice".
  current.store(d);
  if (d && member.HasText() && *device_name(d)) SetCurrent(d, device_name(d));
  // The lock and the enabled state are set together here, so OnTick has to act only on later
  // changes.
  locked = CurrentIsBusy();
  SetEnabled(!locked);
  RefreshStrings();
  return K_OK;
}

kresult choice_audiodevice::SelectDevice(gui* g, object* device) {
  // The busy test also covers the four stepping methods, since they all end here; none of them can
  // switch a device that still has queued audio.
  if (CurrentIsBusy() || !g || !device || !device->IsType("audiodevice") || devices.empty()) return K_FAIL;
  auto* d = dynamic_cast<audiodevice*>(device);
  if (!d || !*device_name(d)) return K_FAIL;
  SetCurrent(d, device_name(d));
  return Invalidate(g);
}

int32_t choice_audiodevice::CurrentIndex() const {
  // With an unlisted current device the answer 0 makes SelectNext go to the second entry and
  // SelectPrevious to the last.
  for (size_t i = 0; i < devices.size(); i++)
    if (devices[i] == current.load()) return static_cast<int32_t>(i);
  return 0;
}

kresult choice_audiodevice::SelectNext(gui* g) {
  if (devices.empty()) return K_EMPTY;
  // With three devices, index 2 steps to 3, which is out of range, and wraps to 0.
  const int32_t i = CurrentIndex() + 1;
  return SelectDevice(g, devices[i < DeviceCount() ? i : 0]);
}

kresult choice_audiodevice::SelectPrevious(gui* g) {
  if (devices.empty()) return K_EMPTY;
  // With three devices, index 0 steps to -1 and wraps to 2.
  const int32_t i = CurrentIndex() - 1;
  return SelectDevice(g, devices[i >= 0 ? i : DeviceCount() - 1]);
}

kresult choice_audiodevice::SelectLast(gui* g) {
  if (devices.empty()) return K_EMPTY;
  return SelectDevice(g, devices.back());
}

kresult choice_audiodevice::SelectFirst(gui* g) {
  if (devices.empty()) return K_EMPTY;
  return SelectDevice(g, devices.front());
}

kresult choice_audiodevice::VolumeUp() {
  // The current device is only a condition here; the change itself applies to the master volume.
  if (!current.load()) return K_FAIL;
  master_volume_up();
  return K_OK;
}

kresult choice_audiodevice::VolumeDown() {
  if (!current.load()) return K_FAIL;
  master_volume_down();
  return K_OK;
}

kresult choice_audiodevice::ToggleMute() {
  if (!current.load()) return K_FAIL;
  return toggle_master_mute();
}

object* choice_audiodevice::Input(object* input) {
  if (CurrentIsBusy()) return input;  // the device cannot change while it plays
  return base::Input(input);
}

kresult choice_audiodevice::SetPeer(object*) { return K_FAIL; }

bool choice_audiodevice::GetNeededHeight(gui* g, int32_t* out) {
  // A single device leaves nothing to choose. The height is set to 0 along with the false result,
  // so a caller that reads only the number reserves no room either.
  if (DeviceCount() < 2) {
    if (out) *out = 0;
    return false;
  }
  return base::GetNeededHeight(g, out);
}

bool choice_audiodevice::GetNeededWidth(gui* g, int32_t* out) {
  if (DeviceCount() < 2) {
    if (out) *out = 0;
    return false;
  }
  return base::GetNeededWidth(g, out);
}

kresult choice_audiodevice::OnAttach(gui* g) {
  const kresult r = base::OnAttach(g);
  // The part can be missing, so it is tested first; the result of the base attach is returned in
  // either case.
  if (choice_part) choice_part->SetFlags(FBIT_READONLY, true);
  locked = false;
  return r;
}

kresult choice_audiodevice::Draw(gui* g) { return DeviceCount() < 2 ? K_OK : base::Draw(g); }

kresult choice_audiodevice::Layout(gui* g) { return DeviceCount() < 2 ? K_OK : base::Layout(g); }

kresult choice_audiodevice::OnEvent(gui* g, guievent_record* event) {
  // These keys are taken before the choice sees them, so Up and Down change the volume and do not
  // reach its own key handling.
  if (event && (event->IsPlus(g) || event->IsUp(g))) return VolumeUp();
  if (event && (event->IsMinus(g) || event->IsDown(g))) return VolumeDown();
  return base::OnEvent(g, event);
}

kresult choice_audiodevice::OnTick(gui* g, guievent_record*) {
  if (!g) return K_FAIL;
  // Only a difference between the queue state and the lock leads to action, so the control is
  // switched and redrawn once per change and not on every tick.
  const bool busy = CurrentIsBusy();
  if (busy && !locked) {
    locked = true;
    SetEnabled(false);
    Invalidate(g);
  } else if (!busy && locked) {
    locked = false;
    SetEnabled(true);
    Invalidate(g);
  }
  return K_OK;
}

object* choice_audiodevice_factory() { return new (std::nothrow) choice_audiodevice(); }

kresult register_choice_audiodevice_class() {
  a_class* c = register_class("choice_audiodevice", "choice", choice_audiodevice_factory);
  if (!c) return K_FAIL;
  // An existing declaration is kept, so the property is not added a second time.
  if (!c->FindDeclaration("CurrentDevice", true))
    c->AddProperty("audiodevice", "CurrentDevice", 0, nullptr, false, false, false);
  return K_OK;
}
