// kernel: the single kernel object (class and object lists, folders, stop flag) and get_kernel.
#include "kernel/kernel.h"

#include <string>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/i_object.h"
#include "kernel/kitem.h"
#include "kernel/kresult.h"
#include "sos/vekpix/platform/specialfolders.h"

namespace {
std::atomic<kernel*> kernel_instance{nullptr};
}

kernel* get_kernel() { return kernel_instance.load(); }

kernel::kernel(const char* folder, int argc, char** argv, kdevstream* input, kdevstream* output,
               const char* password_text)
    : input_device(input), output_device(output) {
  password.SetText(password_text ? password_text : "");
  kernel_instance.store(this);
  objects.EnableLocking();
  classes.EnableLocking();

  work_folder.SetText(folder ? folder : "");
  if (work_folder.HasText()) {
    work_folder.AppendCharUnlessLast('/');
    (void)make_folder_path(work_folder.GetText());
  }
  std::string documents;
  if (documents_folder(&documents)) {
    data_folder.SetText(documents.c_str());
    data_folder.AppendCharUnlessLast('/');
    data_folder.Append(".qx7/");
    (void)make_folder_path(data_folder.GetText());
  }
  start_class_system(argc, argv);
}

kernel::~kernel() {
  Stop();
  if (autosave) {
    (void)wait_thread(autosave, 5000);
    release_thread(autosave);
    autosave = nullptr;
  }
  // Objects refer to each other in any order, so nothing may be deleted while references are still
  // being released: first both lists let go of their items, then every member list is emptied (the
  // releases only count down), then everything is deleted.
  std::vector<object*> all;
  for (kobjlist* list : {&classes, &objects}) {
    scopedlock lock;
    list->Lock(&lock);
    void** items = nullptr;
    int32_t count = 0;
    list->GetItems(&items, &count);
    for (int32_t i = 0; i < count; i++) {
      object* o = kitem<object>(items[i]);
      o->SetOwner(nullptr);
      all.push_back(o);
    }
    list->klist::Clear();
  }
  for (object* o : all) o->Threads().StopAll();
  for (object* o : all) o->Members().Clear();
  class_index.clear();
  for (object* o : all) delete o;
  stop_class_system();
  kernel_instance.store(nullptr);
}

int32_t kernel::GetDataFolder(kstring* out) const {
  if (!out) return K_BADARG;
  return out->SetText(data_folder.GetText());
}

int32_t kernel::GetWorkFolder(kstring* out) const {
  if (!out) return K_BADARG;
  return out->SetText(work_folder.GetText());
}
