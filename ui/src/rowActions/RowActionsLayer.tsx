// The row actions bound to the main view's state: the rename and delete dialogs and, above them,
// the context menu.

import { useRef } from "preact/hooks";
import { useStore } from "../use_store";
import { renameRecord, runRowAction, trashRecord } from "./actions";
import { ContextMenu } from "./ContextMenu";
import { DeleteDialog } from "./DeleteDialog";
import { runManyAction, trashRecords } from "./many";
import { manyMenuItems, menuItems } from "./menu";
import { RenameDialog } from "./RenameDialog";
import { TrashManyDialog } from "./TrashManyDialog";

export function RowActionsLayer() {
  const [store, s] = useStore();
  const renaming = useRef(false);

  const ctx = s.contextMenu;
  const ctxRecord = ctx ? s.results[ctx.index] : undefined;
  const ren = s.renameState;
  const renRecord = ren ? s.results[ren.index] : undefined;
  const del = s.pendingDelete;
  const delRecord = del !== null ? s.results[del] : undefined;
  const many = s.pendingTrash;
  // A right-click inside a selection of several rows acts on all of them.
  const ctxMany = ctx !== null && s.selectedSet.size > 1 && s.selectedSet.has(ctx.index);

  const submitRename = async () => {
    const state = store.state.renameState;
    if (!state || renaming.current) return;
    renaming.current = true;
    try {
      const error = await renameRecord(store, state.index, state.name);
      if (error === null) store.closeRename();
      else if (store.state.renameState)
        store.update({ renameState: { ...store.state.renameState, error } });
    } finally {
      renaming.current = false;
    }
  };

  return (
    <>
      {ren && renRecord && (
        <RenameDialog
          name={ren.name}
          error={ren.error}
          onEdit={(name) => store.update({ renameState: { ...ren, name, error: "" } })}
          onSubmit={() => void submitRename()}
          onClose={() => store.closeRename()}
        />
      )}
      {del !== null && delRecord && (
        <DeleteDialog
          fileName={delRecord.fileName}
          onClose={() => store.closeDelete()}
          onConfirm={() => {
            store.closeDelete();
            void trashRecord(store, del);
          }}
        />
      )}
      {many && (
        <TrashManyDialog
          fileNames={many.map((i) => s.results[i]?.fileName ?? "")}
          onClose={() => store.closeTrashMany()}
          onConfirm={() => {
            store.closeTrashMany();
            void trashRecords(store, many);
          }}
        />
      )}
      {ctx && ctxMany && (
        <ContextMenu
          key={`many:${ctx.index}:${ctx.x}:${ctx.y}`}
          items={manyMenuItems(s.selectedSet.size)}
          x={ctx.x}
          y={ctx.y}
          onClose={() => store.closeContextMenu()}
          onAction={(action) => void runManyAction(store, action)}
        />
      )}
      {ctx && !ctxMany && ctxRecord && (
        <ContextMenu
          // A new right-click opens a fresh menu, even on the same row.
          key={`${ctx.index}:${ctx.x}:${ctx.y}`}
          items={menuItems(ctxRecord)}
          x={ctx.x}
          y={ctx.y}
          onClose={() => store.closeContextMenu()}
          onAction={(action) => void runRowAction(store, action, ctx.index)}
        />
      )}
    </>
  );
}
