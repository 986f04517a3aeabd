// project_locks: the editor's locks, what each guards, who takes it and how they nest. The header of each
// lock says what the lock is; how it meets the others is told here, once.
//
// Threads. The GUI thread runs every gadget and makes every change of the project. The editor's job
// worker runs one job at a time (an export renders the project). The track editor's player renders the
// sound of the bound item. An export's encoders compress its frames on threads of their own (they see
// only the frames the worker hands them, never the project), and a render may split its pixel rows
// across cores inside the render's own call.
//
// 1. The render lock (project_session::RenderLock, the editor's own recursive `mutex`).
//    Guards the project tree and everything in it: the items, their members and children, their key
//    lists as a whole, their rendered frames, the values their animated variables were last evaluated
//    at, their readers' positions, and the editor's preview item. Whoever renders or changes the project
//    holds it for that:
//    - renders: the editor's preview (at a layout), each step of an export (one frame and its sound) and
//      its set-up (the item's extent, the sound's preparation, the check of its target against the clips),
//      a still, the player filling its buffer, the current-clip panel's drawing tools, the time line's
//      layout of the tree's timing, the project's bytes (saving, and the comparison that tells an unsaved
//      project);
//    - changes: every edit from the GUI thread, through edit_members, edit_member, edit_project or a
//      project_edit hold (project_session.h, project_edit.h); each notice of the change goes out once the
//      lock is let go;
//    - a job announcing itself (the editor's BeginJob), so that a job waits for a preview render in
//      progress and the preview waits for the job.
//    A render holds it for one frame (an export: one step), so edits come between two frames and every
//    frame is rendered from one state of the project: whole, never half an edit. An edit holds it for the
//    change of the objects alone. Holds nest on one thread. The GUI thread reads the tree without it to
//    draw: it alone changes the tree, and the views that read what a render writes (frames, the values
//    last evaluated) stand still while a job renders (8 below).
//
// 2. The key lists' lock (keys_lock, kernel/i_timevalues.h), with the lists' own lock-free copy of their
//    keys. Readers are the evaluations of a value (inside a render; on the GUI thread, a strip's curve),
//    side by side; the writer is the thread that adds, removes or reorders keys, loads the list or
//    replaces its interpolator. In the editor every writer and every render already holds the render
//    lock: the list's lock keeps it whole for the threads a render spreads its work over, for a reader
//    that holds no render lock, and for code that renders without an editor.
//
// 3. The preview buffer (kernel/i_timevanda_render.cpp): the grey picture of the preview item in its
//    parent. One compositing pass at a time builds the back image under the buffer's writer lock and swaps
//    it to the front under its shared mutex, held exclusively; a reader of the picture (the crop panel
//    drawing it) holds a preview_read_lock meanwhile. The compositing runs inside a render (under the
//    render lock); a reader needs no render lock and takes none while it holds the picture.
//
// 4. The job queue lock (editor_job_lock, project_session.h), one for the queues of every editor: the
//    pending and the running job and their holds, the export job's source, settings and their serial.
//    The GUI thread takes it to queue a job, set the export's source and settings, ask what a job renders
//    (before an item may leave the project) and end a job; the worker to take a job and to mark its end.
//
// 5. The track editor's player lock (trackedit_player_lock, panels/mmtrackedit_player.cpp): the
//    player's start and the page's binding. The GUI thread holds it while a binding stops the player and
//    waits for it; the player holds it only as it starts, never while it renders.
//
// 6. The arrange page's frame lock (mmtratab, pages/i_mmtrack.h): the exported frame shown during an
//    export and its new-frame flag, between the worker handing a frame (inside its render) and the GUI
//    thread's tick showing it.
//
// 7. The job channel's lock (job_channel, jobs/job_channel.h): the progress state, its texts, a prompt
//    and its answer, the calls posted to the GUI thread. The worker waits on it for an answer; the GUI
//    thread only ever takes it for a moment (at its tick, at a button).
//
// 8. Atomics on fields, polled without a lock: the editor's job flag (a job runs), its render and redraw
//    requests, the export's count of frames written, the player's request and state flags, the preview
//    item, the kernel's lookups kept on a key. Each stands for itself and guards no other data. The job
//    flag in particular is not a lock: it freezes the time line and the track pages while a job runs
//    (they neither lay out, draw, take input nor handle events) and keeps the editor's own preview from
//    rendering; what keeps an edit made meanwhile away from the export's frame is the render lock the
//    edit takes.
//
// 9. The GUI lock (gui::GuiLock): the gadget tree and the gui's state, held while one event is
//    dispatched or the screen laid out and drawn, and by a thread other than the GUI's that drives the gui.
//    No thread that renders takes it: the worker speaks to the GUI through the job channel, the player
//    through its flags.
//
// Order. A thread holding a lock of the list below may take one further down it, never one further up:
//    the GUI lock -> the player lock -> the render lock -> the key lists' lock -> the preview buffer's
//    writer lock -> its shared mutex.
// The job queue lock, the frame lock and the job channel's lock are leaves: they may be taken under any
// of these (the frame lock is, under an export's render lock), and no other of these is taken while one
// is held.
// The kernel's own short locks (its object lists, the support library's mutex) sit below everything.
//
// The rule that keeps this free of deadlocks: no thread waits for another while it holds the render lock.
// The GUI thread never waits for a thread that renders (the player's stop, the job worker's end) under
// the render lock, since that thread may itself be waiting for the lock: a hold spans the change of the
// objects alone, never a page's selection, a dialog, a binding or a wait, and the notice of a change is
// sent after it. A thread that renders never waits for the GUI thread under it either: an export asks
// its questions while it sets itself up, outside its holds of the tree.
#pragma once
