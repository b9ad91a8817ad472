// Every analysed field of the selected file, as a stack of cards.

import type { ComponentChildren } from "preact";
import { shell } from "./bridge";
import {
  formatBitrate,
  formatDuration,
  formatSize,
  displayedSize,
  frameRateDetail,
  isEmpty,
  sampleRateText,
  type SizeUnits,
} from "./format";
import type { AudioTrack, MediaRecord } from "./record";

function Row({ k, children, cls }: { k: string; children: ComponentChildren; cls?: string }) {
  return (
    <div class="kv">
      <div class="k">{k}</div>
      <div class={cls ? `v ${cls}` : "v"}>{children}</div>
    </div>
  );
}

function Card({
  title,
  warn,
  children,
}: {
  title: string;
  warn?: boolean;
  children: ComponentChildren;
}) {
  return (
    <section class={warn ? "card warn" : "card"} aria-label={title}>
      <h3>{title}</h3>
      {children}
    </section>
  );
}

/** A codec name, with an "About {name}" link button when the track has a page about it. */
function CodecName({ name, url }: { name: string; url: string }) {
  if (!url) return <>{name}</>;
  return (
    <>
      {name}{" "}
      <button
        type="button"
        class="link"
        title={url}
        onClick={() => shell.openUrl(url).catch(() => undefined)}
      >
        {`About ${name}`}
      </button>
    </>
  );
}

/** The rates a stream declares, after its measured one: " (nominal 128 kbps, max 20.0 Mbps)". */
export function declaredRates(t: { bitrateNominal?: number; bitrateMaximum?: number }): string {
  const parts: string[] = [];
  if (!isEmpty(t.bitrateNominal)) parts.push(`nominal ${formatBitrate(t.bitrateNominal ?? 0)}`);
  if (!isEmpty(t.bitrateMaximum)) parts.push(`max ${formatBitrate(t.bitrateMaximum ?? 0)}`);
  return parts.length > 0 ? ` (${parts.join(", ")})` : "";
}

function audioDetails(a: AudioTrack): string {
  let text = `${isEmpty(a.channels) ? "?" : a.channels} ch, `;
  if (!isEmpty(a.sampleRate)) {
    text += sampleRateText(a.sampleRate);
    if (!isEmpty(a.inputSampleRate)) text += ` (input ${sampleRateText(a.inputSampleRate)})`;
    text += ", ";
  }
  text += formatBitrate(a.bitrate);
  if (!isEmpty(a.bitrateMode)) text += ` ${a.bitrateMode}`;
  return text + declaredRates(a);
}

export function DetailsPanel({ record: r, units }: { record: MediaRecord; units: SizeUnits }) {
  const v = r.video;
  const audio = r.audio ?? [];
  const subs = r.subtitles ?? [];
  const warnings = r.warnings ?? [];
  return (
    <div class="detail">
      <Card title="General">
        <Row k="File">{r.fileName}</Row>
        <Row k="Path" cls="path">
          {r.path}
        </Row>
        <Row k="Container">
          {r.fileType || "-"}
          {!isEmpty(r.brand) && ` (brand ${r.brand})`}
        </Row>
        <Row k="Size">{formatSize(r.sizeBytes, units)}</Row>
        <Row k="Duration">{formatDuration(r.durationMs)}</Row>
        <Row k="Overall bitrate">{formatBitrate(r.overallBitrate)}</Row>
        <Row k="Modified">{r.modified || "-"}</Row>
        {r.drm && <Row k="DRM">Yes</Row>}
        {!isEmpty(r.title) && <Row k="Title">{r.title}</Row>}
        {!isEmpty(r.comment) && <Row k="Comment">{r.comment}</Row>}
      </Card>
      {v && (
        <Card title="Video">
          <Row k="Codec">
            <CodecName name={v.codecFriendly || v.codec || v.codecId} url={v.codecUrl} />
          </Row>
          {!isEmpty(v.codecId) && v.codecId !== v.codec && <Row k="Codec ID">{v.codecId}</Row>}
          <Row k="Resolution">{`${displayedSize(v).width} x ${displayedSize(v).height}`}</Row>
          <Row k="Aspect">{v.displayAspect || "-"}</Row>
          {!isEmpty(v.rotation) && <Row k="Rotation">{`${v.rotation}°`}</Row>}
          <Row k="Frame rate">{frameRateDetail(v)}</Row>
          <Row k="Bit depth">{isEmpty(v.bitDepth) ? "-" : `${v.bitDepth}-bit`}</Row>
          {!isEmpty(v.hdrFormat) && <Row k="HDR">{v.hdrFormat}</Row>}
          <Row k="Bitrate">{formatBitrate(v.bitrate) + declaredRates(v)}</Row>
        </Card>
      )}
      {audio.length > 0 && (
        <Card title={`Audio (${audio.length})`}>
          {audio.map((a, i) => (
            <div class="stream" key={i}>
              <Row k={`Stream ${i + 1}`}>
                <CodecName name={a.codecFriendly || a.codec || "?"} url={a.codecUrl} />
                {!isEmpty(a.language) && ` (${a.language})`}
              </Row>
              <Row k="Details">{audioDetails(a)}</Row>
            </div>
          ))}
        </Card>
      )}
      {subs.length > 0 && (
        <Card title={`Subtitles (${subs.length})`}>
          {subs.map((s, i) => {
            let text = s.codec || "?";
            if (!isEmpty(s.language)) text += ` (${s.language})`;
            if (!isEmpty(s.title)) text += ` - ${s.title}`;
            return (
              <Row k={`Track ${i + 1}`} key={i}>
                {text}
              </Row>
            );
          })}
        </Card>
      )}
      {warnings.length > 0 && (
        <Card title="Warnings" warn>
          {warnings.map((w, i) => (
            <div class="warnline" key={i}>
              {w}
            </div>
          ))}
        </Card>
      )}
    </div>
  );
}
