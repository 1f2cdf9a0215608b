/* A native Wayland program for the relay's tests: an xdg toplevel after a delay, frames on fresh
 * shared-memory pools, timed round trips, and a chosen exit status.
 *
 *   wayland_client [--delay MS] [--shown FILE] [--frames N] [--done FILE] [--hold MS]
 *                  [--roundtrips N] [--no-window] [--exit STATUS]
 *
 * --shown FILE gets CLOCK_MONOTONIC seconds once the compositor has shown the first frame (its frame
 * callback); --frames draws N more, each on a pool of its own (a descriptor passed each time) with a
 * pattern of its number, and --done FILE gets the time once the last is shown. --roundtrips prints
 * "roundtrip_us MEDIAN" over N wl_display_roundtrip calls. Exit 3 when there is no compositor. */
#define _GNU_SOURCE
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

#include "xdg-shell-client-protocol.h"

static struct wl_compositor* compositor;
static struct wl_shm* shm;
static struct xdg_wm_base* wm_base;
static int configured, width = 240, height = 160, frame_done, running = 1;

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void stamp(const char* path) {
  if (!path)
    return;
  char tmp[4096];
  snprintf(tmp, sizeof tmp, "%s.tmp", path);
  FILE* f = fopen(tmp, "w");
  if (!f)
    return;
  fprintf(f, "%.6f\n", now());
  fclose(f);
  rename(tmp, path); /* whoever polls for the file sees it whole */
}

static void global(void* data, struct wl_registry* r, uint32_t name, const char* iface, uint32_t version) {
  (void)data;
  if (strcmp(iface, "wl_compositor") == 0)
    compositor = wl_registry_bind(r, name, &wl_compositor_interface, version < 4 ? version : 4);
  else if (strcmp(iface, "wl_shm") == 0)
    shm = wl_registry_bind(r, name, &wl_shm_interface, 1);
  else if (strcmp(iface, "xdg_wm_base") == 0)
    wm_base = wl_registry_bind(r, name, &xdg_wm_base_interface, 1);
}
static void global_remove(void* data, struct wl_registry* r, uint32_t name) {
  (void)data, (void)r, (void)name;
}
static const struct wl_registry_listener registry_listener = {global, global_remove};

static void ping(void* data, struct xdg_wm_base* b, uint32_t serial) {
  (void)data;
  xdg_wm_base_pong(b, serial);
}
static const struct xdg_wm_base_listener wm_base_listener = {ping};

static void surface_configure(void* data, struct xdg_surface* s, uint32_t serial) {
  (void)data;
  xdg_surface_ack_configure(s, serial);
  configured = 1;
}
static const struct xdg_surface_listener xdg_surface_listener = {surface_configure};

static void toplevel_configure(void* data, struct xdg_toplevel* t, int32_t w, int32_t h,
                               struct wl_array* states) {
  (void)data, (void)t, (void)states;
  if (w > 0 && h > 0 && !configured) {
    width = w;
    height = h;
  }
}
static void toplevel_close(void* data, struct xdg_toplevel* t) {
  (void)data, (void)t;
  running = 0;
}
static const struct xdg_toplevel_listener toplevel_listener = {.configure = toplevel_configure,
                                                               .close = toplevel_close};

static void done(void* data, struct wl_callback* cb, uint32_t time) {
  (void)data, (void)time;
  wl_callback_destroy(cb);
  frame_done = 1;
}
static const struct wl_callback_listener frame_listener = {done};

static void release(void* data, struct wl_buffer* b) {
  (void)data;
  wl_buffer_destroy(b);
}
static const struct wl_buffer_listener buffer_listener = {release};

/* The pattern of frame n: blue from its number, red across, green down (XRGB8888). */
static uint32_t pixel(int n, int x, int y) {
  return (uint32_t)((x * 255 / width) << 16 | (y * 255 / height) << 8 | ((n * 37 + 20) & 255));
}

/* A new pool for each frame, so each sends a descriptor along with its requests. */
static struct wl_buffer* draw(int n) {
  int stride = width * 4, size = stride * height;
  int fd = memfd_create("wayland-client", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, size) != 0) {
    perror("wayland_client: memfd");
    exit(4);
  }
  uint32_t* p = mmap(NULL, (size_t)size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      p[y * width + x] = pixel(n, x, y);
  munmap(p, (size_t)size);
  struct wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
  struct wl_buffer* b = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  close(fd);
  wl_buffer_add_listener(b, &buffer_listener, NULL);
  return b;
}

static int show(struct wl_display* d, struct wl_surface* s, int n) {
  wl_surface_attach(s, draw(n), 0, 0);
  wl_surface_damage(s, 0, 0, width, height);
  struct wl_callback* cb = wl_surface_frame(s);
  wl_callback_add_listener(cb, &frame_listener, NULL);
  frame_done = 0;
  wl_surface_commit(s);
  while (!frame_done)
    if (wl_display_dispatch(d) < 0)
      return 0;
  return 1;
}

static int cmp(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return x < y ? -1 : x > y;
}

int main(int argc, char** argv) {
  long delay = 0, hold = 0, frames = 0, roundtrips = 0;
  int status = 0, window = 1;
  const char *shown = NULL, *done_file = NULL;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : "0";
    if (!strcmp(a, "--delay"))
      delay = atol(v), ++i;
    else if (!strcmp(a, "--hold"))
      hold = atol(v), ++i;
    else if (!strcmp(a, "--frames"))
      frames = atol(v), ++i;
    else if (!strcmp(a, "--roundtrips"))
      roundtrips = atol(v), ++i;
    else if (!strcmp(a, "--exit"))
      status = atoi(v), ++i;
    else if (!strcmp(a, "--shown"))
      shown = v, ++i;
    else if (!strcmp(a, "--done"))
      done_file = v, ++i;
    else if (!strcmp(a, "--no-window"))
      window = 0;
    else {
      fprintf(stderr, "wayland_client: unknown argument %s\n", a);
      return 2;
    }
  }
  struct wl_display* d = wl_display_connect(NULL);
  if (!d) {
    fprintf(stderr, "wayland_client: cannot connect to %s: %s\n", getenv("WAYLAND_DISPLAY"), strerror(errno));
    return 3;
  }
  struct wl_registry* r = wl_display_get_registry(d);
  wl_registry_add_listener(r, &registry_listener, NULL);
  wl_display_roundtrip(d);
  if (!compositor || !shm || !wm_base) {
    fprintf(stderr, "wayland_client: the compositor lacks wl_compositor, wl_shm or xdg_wm_base\n");
    return 3;
  }
  xdg_wm_base_add_listener(wm_base, &wm_base_listener, NULL);
  if (roundtrips > 0) {
    double* t = calloc((size_t)roundtrips, sizeof *t);
    for (long i = 0; i < roundtrips; ++i) {
      double s = now();
      wl_display_roundtrip(d);
      t[i] = (now() - s) * 1e6;
    }
    qsort(t, (size_t)roundtrips, sizeof *t, cmp);
    printf("roundtrip_us %.2f\n", t[roundtrips / 2]);
    fflush(stdout);
    free(t);
  }
  if (window) {
    usleep((useconds_t)delay * 1000);
    struct wl_surface* s = wl_compositor_create_surface(compositor);
    struct xdg_surface* xs = xdg_wm_base_get_xdg_surface(wm_base, s);
    xdg_surface_add_listener(xs, &xdg_surface_listener, NULL);
    struct xdg_toplevel* top = xdg_surface_get_toplevel(xs);
    xdg_toplevel_add_listener(top, &toplevel_listener, NULL);
    xdg_toplevel_set_title(top, "wayland-client");
    wl_surface_commit(s);
    while (!configured)
      if (wl_display_dispatch(d) < 0)
        return 5;
    if (!show(d, s, 0))
      return 5;
    stamp(shown);
    for (long n = 1; n <= frames; ++n)
      if (!show(d, s, (int)n))
        return 5;
    if (frames > 0) {
      printf("frames %ld %dx%d\n", frames, width, height);
      fflush(stdout);
    }
    stamp(done_file);
  }
  double until = now() + (double)hold / 1000.0;
  while (running && now() < until) {
    wl_display_flush(d);
    usleep(10000);
    if (wl_display_dispatch_pending(d) < 0 || wl_display_roundtrip(d) < 0)
      break;
  }
  if (wl_display_get_error(d)) {
    fprintf(stderr, "wayland_client: the connection failed: %s\n", strerror(wl_display_get_error(d)));
    return 5;
  }
  wl_display_disconnect(d);
  return status;
}
