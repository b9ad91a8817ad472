// Every analysed field of the selected file, as a stack of cards.

import type { ComponentChildren } from "preact";
import { useState } from "preact/hooks";
import { invoke, shell } from "./bridge";
import { errorText } from "./errors";
import {
  formatBitrate,
  formatDuration,
  formatSize,
  displayedSize,
  colourText,
  flagsText,
  frameRateDetail,
  isEmpty,
  subtitleText,
  sampleRateText,
  type SizeUnits,
} from "./format";
import type { AudioTrack, MediaRecord, VideoTrack } from "./record";
import { copyText } from "./rowActions/actions";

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
  if (!isEmpty(a.bitDepth)) text += `${a.bitDepth}-bit, `;
  if (!isEmpty(a.sampleRate)) {
    text += sampleRateText(a.sampleRate);
    if (!isEmpty(a.inputSampleRate)) text += ` (input ${sampleRateText(a.inputSampleRate)})`;
    text += ", ";
  }
  text += formatBitrate(a.bitrate);
  if (!isEmpty(a.bitrateMode)) text += ` ${a.bitrateMode}`;
  return text + declaredRates(a);
}

function VideoRows({ v }: { v: VideoTrack }) {
  return (
    <>
      <Row k="Codec">
        <CodecName name={v.codecFriendly || v.codec || v.codecId} url={v.codecUrl} />
      </Row>
      {!isEmpty(v.codecId) && v.codecId !== v.codec && <Row k="Codec ID">{v.codecId}</Row>}
      {!isEmpty(v.profile) && <Row k="Profile">{v.profile}</Row>}
      <Row k="Resolution">{`${displayedSize(v).width} x ${displayedSize(v).height}`}</Row>
      <Row k="Aspect">{v.displayAspect || "-"}</Row>
      {!isEmpty(v.rotation) && <Row k="Rotation">{`${v.rotation}°`}</Row>}
      <Row k="Frame rate">{frameRateDetail(v)}</Row>
      {!isEmpty(v.scanType) && <Row k="Scan type">{v.scanType}</Row>}
      {!isEmpty(v.standard) && <Row k="Standard">{v.standard}</Row>}
      <Row k="Bit depth">{isEmpty(v.bitDepth) ? "-" : `${v.bitDepth}-bit`}</Row>
      {!isEmpty(v.chroma) && <Row k="Chroma">{v.chroma}</Row>}
      {colourText(v) && <Row k="Colour">{colourText(v)}</Row>}
      {!isEmpty(v.hdrFormat) && <Row k="HDR">{v.hdrFormat}</Row>}
      <Row k="Bitrate">{formatBitrate(v.bitrate) + declaredRates(v)}</Row>
    </>
  );
}

type ReportState =
  | { kind: "closed" }
  | { kind: "loading" }
  | { kind: "shown"; text: string }
  | { kind: "failed"; text: string };

/**
 * MediaInfo's complete text report of the file, asked for only when the section is opened
 * (one analysis; the rows never hold it).
 */
function FullReport({ path }: { path: string }) {
  const [state, setState] = useState<ReportState>({ kind: "closed" });
  const [copied, setCopied] = useState("");
  const onToggle = (e: Event) => {
    const open = (e.currentTarget as HTMLDetailsElement).open;
    if (!open || state.kind !== "closed") return;
    setState({ kind: "loading" });
    invoke("full_report", { path }).then(
      (text) => setState({ kind: "shown", text }),
      (err: unknown) => setState({ kind: "failed", text: errorText(err) }),
    );
  };
  const copy = () => {
    if (state.kind !== "shown") return;
    copyText(state.text).then(
      () => setCopied("Copied."),
      (err: unknown) => setCopied(errorText(err)),
    );
  };
  return (
    <details class="card report" onToggle={onToggle}>
      <summary>Full report</summary>
      {state.kind === "loading" && <div class="report-note">Reading the file…</div>}
      {state.kind === "failed" && <div class="warnline">{state.text}</div>}
      {state.kind === "shown" && (
        <>
          <div class="report-bar">
            <button type="button" class="btn ghost" onClick={copy}>
              Copy report
            </button>
            <span class="report-note" role="status">
              {copied}
            </span>
          </div>
          <pre class="report-text">{state.text}</pre>
        </>
      )}
    </details>
  );
}

export function DetailsPanel({ record: r, units }: { record: MediaRecord; units: SizeUnits }) {
  const videos = r.videoTracks?.length ? r.videoTracks : r.video ? [r.video] : [];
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
        {!isEmpty(r.chapters) && <Row k="Chapters">{String(r.chapters)}</Row>}
        {!isEmpty(r.timecode) && <Row k="Timecode">{r.timecode}</Row>}
        {r.coverArt && <Row k="Cover art">Yes</Row>}
      </Card>
      {videos.length > 0 && (
        <Card title={videos.length > 1 ? `Video (${videos.length})` : "Video"}>
          {videos.map((t, i) => (
            <div class="stream" key={i}>
              <VideoRows v={t} />
            </div>
          ))}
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
              {!isEmpty(a.channelLayout) && <Row k="Layout">{a.channelLayout}</Row>}
              {!isEmpty(a.objectAudio) && <Row k="Object audio">{a.objectAudio}</Row>}
              {!isEmpty(a.title) && <Row k="Title">{a.title}</Row>}
              {flagsText(a) && <Row k="Flags">{flagsText(a)}</Row>}
            </div>
          ))}
        </Card>
      )}
      {subs.length > 0 && (
        <Card title={`Subtitles (${subs.length})`}>
          {subs.map((s, i) => {
            return (
              <Row k={`Track ${i + 1}`} key={i}>
                {subtitleText(s)}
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
      <FullReport key={r.path} path={r.path} />
    </div>
  );
}
