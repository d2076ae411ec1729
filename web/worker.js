// The worker's side of the page: it runs the core (OndrelCore, above in the
// same generated file) and answers the page's calls one at a time, so the
// page never waits on a read of the container. A call is
// {id, method, args}; the answer {id, result} carries the core's plain values.
// Opening takes a File: it is kept here and read in slices by the core.
const ready = OndrelCore({ ondrelBlobs: new Map() }).then((module) => ({ module, session: new module.Session() }));
let nextBlob = 1;

// The ArrayBuffers of exported bytes move to the page instead of being copied.
function transferables(value, out) {
  if (value instanceof Uint8Array) {
    out.push(value.buffer);
  } else if (Array.isArray(value)) {
    for (const item of value) transferables(item, out);
  } else if (value && typeof value === 'object') {
    for (const key of Object.keys(value)) transferables(value[key], out);
  }
  return out;
}

self.onmessage = async (event) => {
  const { id, method, args } = event.data;
  const { module, session } = await ready;
  let result;
  if (method === 'open') {
    const [file] = args;
    const blobId = nextBlob++;
    module.ondrelBlobs.set(blobId, file);
    result = session.open(blobId, file.size, file.name);
  } else if (method === 'memory') {
    result = { heap: module.HEAPU8.length };
  } else {
    result = session[method](...args);
  }
  self.postMessage({ id, result }, transferables(result, []));
};
