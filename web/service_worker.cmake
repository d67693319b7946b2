# Writes the service worker (cmake -P): SITE, the site folder; TEMPLATE, the worker's source;
# FILES, the site's files that the offline copy keeps (a ;-list). The worker carries the digest
# of those files, so that a build that changed any of them has a worker of its own.
set(digests "")
set(names "")
foreach(f ${FILES})
  file(SHA256 ${SITE}/${f} d)
  string(APPEND digests "${d}")
  list(APPEND names "'${f}'")
endforeach()
string(SHA256 digest "${digests}")
string(SUBSTRING ${digest} 0 16 QUADSHOW_SITE_DIGEST)
list(JOIN names ", " QUADSHOW_SITE_FILES)
configure_file(${TEMPLATE} ${SITE}/service_worker.js @ONLY)
