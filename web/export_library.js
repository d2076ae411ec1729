// The JavaScript half of the exports that leave the worker as they are
// written (web/bindings.cpp declares these functions). They run in the
// export worker: what an export writes is posted to the page, which puts it
// on disk or into a Blob, so the worker never holds a whole archive or tree.
mergeInto(LibraryManager.library, {
  // Every file made in folder (an absolute path ending in "/") is a stream:
  // its bytes go to the page at their offsets, in pieces of up to 4 MB, and
  // are not kept. A file made again there (an archive written anew) starts
  // the stream again.
  ondrel_stream_folder__deps: ['$FS'],
  ondrel_stream_folder: function(folder) {
    if (!Module.ondrelStream) {
      const kPiece = 4 << 20;
      const sink = { dir: '', buffer: new Uint8Array(kPiece), start: 0, length: 0 };
      sink.flush = () => {
        if (sink.length === 0) return;
        const bytes = sink.buffer.slice(0, sink.length);
        postMessage({ sink: 'write', position: sink.start, bytes }, [bytes.buffer]);
        sink.start += sink.length;
        sink.length = 0;
      };
      // A write inside the piece in hand (a local header written again once
      // its sizes are known) changes it in place; one right after it extends
      // it; any other starts a new piece there.
      sink.write = (data, position) => {
        if (position >= sink.start && position + data.length <= sink.start + sink.length) {
          sink.buffer.set(data, position - sink.start);
          return;
        }
        if (position !== sink.start + sink.length || sink.length + data.length > kPiece) {
          sink.flush();
          sink.start = position;
        }
        if (data.length > kPiece) {
          const bytes = data.slice();
          postMessage({ sink: 'write', position, bytes }, [bytes.buffer]);
          sink.start = position + data.length;
          return;
        }
        sink.buffer.set(data, sink.length);
        sink.length += data.length;
      };
      const open = FS.open;
      FS.open = function(path, flags, mode, fdStart, fdEnd) {
        const stream = open.call(FS, path, flags, mode, fdStart, fdEnd);
        const created = typeof flags === 'number' && (flags & 64) !== 0;  // O_CREAT
        if (sink.dir && created && typeof path === 'string' && path.startsWith(sink.dir)) {
          sink.start = 0;
          sink.length = 0;
          postMessage({ sink: 'begin' });
          const ops = Object.assign({}, stream.stream_ops);
          ops.write = (s, buffer, offset, length, position) => {
            sink.write(buffer.subarray(offset, offset + length), position);
            s.node.usedBytes = Math.max(s.node.usedBytes, position + length);
            return length;
          };
          stream.stream_ops = ops;
        }
        return stream;
      };
      Module.ondrelStream = sink;
    }
    Module.ondrelStream.dir = UTF8ToString(folder);
  },

  // The end of the stream: its last piece, then the end itself (or, when
  // the archive was not completed, its abandonment).
  ondrel_stream_end: function(complete) {
    const sink = Module.ondrelStream;
    if (complete) sink.flush();
    sink.length = 0;
    sink.dir = '';
    postMessage({ sink: complete ? 'end' : 'abort' });
  },

  // Files written below folder are noted as they are closed or renamed
  // into place (as OutputFile commits a file, in place or over an earlier
  // one); ondrel_tree_drain, after each file of the export, sends those that
  // are still there (a file that failed is gone by then) to the page and
  // removes them. qlay.dir stays open and is written in place as records
  // come: it goes with what is left at the end (ondrel_tree_rest), with the
  // folders.
  ondrel_tree_folder__deps: ['$FS'],
  ondrel_tree_folder: function(folder) {
    if (!Module.ondrelTree) {
      const tree = { dir: '', finished: [] };
      // Each file's CRC-32 comes with it, made here rather than in the page,
      // for a ZIP of the tree: a file of 100 MB takes a good half second.
      const table = new Uint32Array(256);
      for (let n = 0; n < 256; n++) {
        let c = n;
        for (let k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
        table[n] = c >>> 0;
      }
      tree.crc = (bytes) => {
        let c = 0xFFFFFFFF;
        for (let i = 0; i < bytes.length; i++) c = table[(c ^ bytes[i]) & 0xFF] ^ (c >>> 8);
        return (c ^ 0xFFFFFFFF) >>> 0;
      };
      const below = (path) => tree.dir && typeof path === 'string' && path.startsWith(tree.dir);
      const rename = FS.rename;
      FS.rename = function(from, to) {
        rename.call(FS, from, to);
        if (below(to)) tree.finished.push(to);
      };
      const close = FS.close;
      FS.close = function(stream) {
        const path = stream.path;
        const written = (stream.flags & 3) !== 0;  // O_WRONLY or O_RDWR
        close.call(FS, stream);
        if (written && below(path)) tree.finished.push(path);
      };
      Module.ondrelTree = tree;
    }
    Module.ondrelTree.dir = UTF8ToString(folder);
    Module.ondrelTree.finished = [];
  },

  ondrel_tree_drain__deps: ['$FS'],
  ondrel_tree_drain: function() {
    const tree = Module.ondrelTree;
    for (const path of new Set(tree.finished)) {
      const name = path.slice(path.lastIndexOf('/') + 1);
      // qlay.dir, and a temporary file that is renamed into place later
      if (name.toLowerCase() === 'qlay.dir' || name.startsWith('.ondrel-')) continue;
      let bytes;
      try {
        if (!FS.isFile(FS.lstat(path).mode)) continue;
        bytes = FS.readFile(path);
      } catch (e) {
        continue;  // renamed again, or removed
      }
      postMessage({ treeFile: path.slice(tree.dir.length), bytes, crc: tree.crc(bytes) }, [bytes.buffer]);
      FS.unlink(path);
    }
    tree.finished = [];
  },

  ondrel_tree_rest__deps: ['$FS'],
  ondrel_tree_rest: function() {
    const tree = Module.ondrelTree;
    const walk = (dir) => {
      for (const name of FS.readdir(dir)) {
        if (name === '.' || name === '..') continue;
        const path = dir + name;
        if (FS.isDir(FS.stat(path).mode)) {
          postMessage({ treeFolder: path.slice(tree.dir.length) });
          walk(path + '/');
          FS.rmdir(path);
        } else {
          const bytes = FS.readFile(path);
          postMessage({ treeFile: path.slice(tree.dir.length), bytes, crc: tree.crc(bytes) }, [bytes.buffer]);
          FS.unlink(path);
        }
      }
    };
    walk(tree.dir);
    tree.dir = '';
  },

  // Where an export stands, to the page: at most every 50 ms, and always
  // the last step.
  ondrel_post_progress: function(done, total, bytesDone, bytesTotal) {
    const now = Date.now();
    if (done < total && Module.ondrelProgressAt && now - Module.ondrelProgressAt < 50) return;
    Module.ondrelProgressAt = now;
    postMessage({ progress: { done, total, bytesDone, bytesTotal } });
  },
});
