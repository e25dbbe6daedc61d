/*
 * Serves an open file as a GIO input stream that starts at byte 0 and ends after the size given at
 * creation, or sooner if the file is shorter. Blocking and asynchronous reads share one function,
 * which keeps the position and the bytes still allowed in the object. The descriptor belongs to
 * the stream and is closed by close or by finalization, whichever comes first.
 */
#include "app/file_stream.h"

#include <cerrno>
#include <unistd.h>

namespace vexa3d {

namespace {

struct BoundedFileStream {
  GInputStream parent;
  int fd;
  std::uint64_t offset;
  std::uint64_t left;
};

struct BoundedFileStreamClass {
  GInputStreamClass parent_class;
};

GType bounded_file_stream_get_type();
#define VEXA3D_BOUNDED_FILE_STREAM(o) \
  (G_TYPE_CHECK_INSTANCE_CAST((o), bounded_file_stream_get_type(), BoundedFileStream))

G_DEFINE_TYPE(BoundedFileStream, bounded_file_stream, G_TYPE_INPUT_STREAM)

gssize read_fn(GInputStream* stream, void* buffer, gsize count, GCancellable*, GError** error) {
  auto* self = VEXA3D_BOUNDED_FILE_STREAM(stream);
  if (self->left == 0) return 0;
  // With 10 bytes left, a request for 4096 reads at most 10; once they have come, the next read
  // returns 0, the end of the stream.
  if (count > self->left) count = static_cast<gsize>(self->left);
  for (;;) {
    // pread takes its position from the object, so it does not matter where the descriptor's own
    // file position stood.
    const ssize_t n = pread(self->fd, buffer, count, static_cast<off_t>(self->offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      g_set_error_literal(error, G_IO_ERROR, g_io_error_from_errno(err), g_strerror(err));
      return -1;
    }
    self->offset += static_cast<std::uint64_t>(n);
    self->left -= static_cast<std::uint64_t>(n);
    return n;
  }
}

// WebKit reads the stream in small pieces; the default asynchronous read
// would hand each to a worker thread and back. A read of the page cache is
// short, so it is made at once and its answer comes on the next turn of the
// main loop.
void read_async_fn(GInputStream* stream, void* buffer, gsize count, int, GCancellable* cancellable,
                   GAsyncReadyCallback callback, gpointer user_data) {
  GTask* task = g_task_new(stream, cancellable, callback, user_data);
  GError* error = nullptr;
  const gssize n = read_fn(stream, buffer, count, cancellable, &error);
  if (n < 0) g_task_return_error(task, error);
  else g_task_return_int(task, n);
  // Drops only this function's reference; the task lives on until its callback has run.
  g_object_unref(task);
}

gssize read_finish_fn(GInputStream*, GAsyncResult* result, GError** error) {
  return g_task_propagate_int(G_TASK(result), error);
}

gboolean close_fn(GInputStream* stream, GCancellable*, GError**) {
  auto* self = VEXA3D_BOUNDED_FILE_STREAM(stream);
  if (self->fd >= 0) close(self->fd);
  // Finalization follows a close, and must not close the same number again when it may already
  // belong to another file.
  self->fd = -1;
  return TRUE;
}

void finalize(GObject* object) {
  auto* self = VEXA3D_BOUNDED_FILE_STREAM(object);
  if (self->fd >= 0) close(self->fd);
  self->fd = -1;
  G_OBJECT_CLASS(bounded_file_stream_parent_class)->finalize(object);
}

void bounded_file_stream_class_init(BoundedFileStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = finalize;
  G_INPUT_STREAM_CLASS(klass)->read_fn = read_fn;
  G_INPUT_STREAM_CLASS(klass)->read_async = read_async_fn;
  G_INPUT_STREAM_CLASS(klass)->read_finish = read_finish_fn;
  G_INPUT_STREAM_CLASS(klass)->close_fn = close_fn;
}

void bounded_file_stream_init(BoundedFileStream* self) {
  // GObject memory starts as zeros, and 0 is a real descriptor, so "none" has to be set.
  self->fd = -1;
  self->offset = 0;
  self->left = 0;
}

}  // namespace

GInputStream* bounded_file_stream(int fd, std::uint64_t size) {
  auto* self = VEXA3D_BOUNDED_FILE_STREAM(g_object_new(bounded_file_stream_get_type(), nullptr));
  self->fd = fd;
  self->left = size;
  return G_INPUT_STREAM(self);
}

}  // namespace vexa3d
