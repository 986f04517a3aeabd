// choice_audiodevice: the choice of the audio device to play on (or record from). The chosen device is
// kept in the member "CurrentDevice"; while it still has queued audio the chooser refuses to change it
// and greys itself out. With fewer than two devices it takes no room and draws nothing.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "plugin/grafix/widgets/i_choice.h"
#include "sos/ktext/kresult.h"

class audiodevice;

class choice_audiodevice : public choice {
 public:
  using base = choice;
  choice_audiodevice() = default;
  ~choice_audiodevice() override;

  // Swallowed while the current device has queued audio; else the choice's handling.
  object* Input(object* input) override;
  // No peer can be bound: 1.
  int32_t SetPeer(object* peer) override;
  bool GetNeededHeight(gui* g, int32_t* out) override;
  bool GetNeededWidth(gui* g, int32_t* out) override;
  // The choice's attach; the "Choice" part read-only; unlocked.
  int32_t OnAttach(gui* g) override;
  int32_t Draw(gui* g) override;
  int32_t Layout(gui* g) override;
  // '+' or Up: VolumeUp; '-' or Down: VolumeDown; the rest to the choice.
  int32_t OnEvent(gui* g, guievent_record* event) override;
  // Keeps the enabled state in step with the current device's queue; 1 without a gui.
  int32_t OnTick(gui* g, guievent_record* event) override;
  // SelectDevice of the next (wrapping), previous (wrapping), last and first device; 8 for an empty list.
  int32_t SelectNext(gui* g) override;
  int32_t SelectPrevious(gui* g) override;
  int32_t SelectLast(gui* g) override;
  int32_t SelectFirst(gui* g) override;

  // New operations, in their slot order: K_FAIL without a current device.
  virtual kresult VolumeUp();
  virtual kresult VolumeDown();
  virtual kresult ToggleMute();

  // Lists the devices that can play (record, with capture); the default device becomes current. K_OK, or
  // K_FAIL when no audio device is known.
  kresult ListDevices(bool capture);
  // 1 while the current device has queued audio, for a missing gui or device, an object that is no
  // "audiodevice", an empty list or a device without a name; else the device becomes current: 0.
  [[nodiscard]] int32_t SelectDevice(gui* g, object* device);

  audiodevice* GetCurrentDevice() const { return current.load(); }
  int32_t DeviceCount() const { return static_cast<int32_t>(devices.size()); }
  audiodevice* DeviceAt(int32_t i) const { return i >= 0 && i < DeviceCount() ? devices[i] : nullptr; }
  bool IsLocked() const { return locked; }
  bool IsCapture() const { return capture; }

 private:
  // The index of the current device in the list, 0 when it is not listed.
  int32_t CurrentIndex() const;
  bool CurrentIsBusy();
  void SetCurrent(audiodevice* d, const char* name);

  std::atomic<audiodevice*> current{nullptr};  // read by the player thread
  bool capture = false;
  std::vector<audiodevice*> devices;  // held by the class "audiodevice" as static members
  bool locked = false;
};

object* choice_audiodevice_factory();
// "choice_audiodevice" from "choice" with the member "CurrentDevice": K_OK, or K_FAIL.
kresult register_choice_audiodevice_class();
