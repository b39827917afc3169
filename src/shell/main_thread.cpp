/*
 * Keeps a mutex-guarded queue that one source on the GTK main context empties. The queue lives in
 * a State that the source co-owns, so a source firing after the MainThread is destroyed still
 * finds it, marked as stopped.
 */
#include "shell/main_thread.hpp"

#include <glib.h>

namespace dubdesk {

MainThread::MainThread(GMainContext* context)
    : context_(context), gtk_thread_(std::this_thread::get_id()) {}

MainThread::~MainThread() { stop(); }

void MainThread::post(std::function<void()> task) {
  std::lock_guard lock(state_->mutex);
  if (state_->stopped) return;
  state_->tasks.push_back(std::move(task));
  if (state_->scheduled) return;
  state_->scheduled = true;
  // Always through a source: g_main_context_invoke would run the task on this thread
  // whenever the GTK thread happens not to hold the context.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, &MainThread::drain, new std::shared_ptr<State>(state_),
                        [](void* data) { delete static_cast<std::shared_ptr<State>*>(data); });
  g_source_attach(source, context_);
  g_source_unref(source);
}

int MainThread::drain(void* data) {
  State& state = **static_cast<std::shared_ptr<State>*>(data);
  std::deque<std::function<void()>> tasks;
  {
    std::lock_guard lock(state.mutex);
    // Taken out in one swap so that tasks run without the lock and may post again; what they post
    // goes to a new source.
    tasks.swap(state.tasks);
    state.scheduled = false;
    if (state.stopped) return G_SOURCE_REMOVE;
  }
  for (auto& task : tasks) {
    {
      std::lock_guard lock(state.mutex);
      if (state.stopped) break;
    }
    task();
  }
  return G_SOURCE_REMOVE;
}

void MainThread::stop() {
  // Declared outside the lock's scope, so the dropped tasks are destroyed after unlocking and
  // their destructors may call post() without deadlock.
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(state_->mutex);
    state_->stopped = true;
    dropped.swap(state_->tasks);
    state_->answered.notify_all();
  }
}

}  // namespace dubdesk
