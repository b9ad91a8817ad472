// The Options dialog behind the toolbar's "Options" button.

import { Modal } from "./modal";
import { useStore } from "./use_store";

export function OptionsDialog() {
  const [store] = useStore();
  const close = () => store.closeOptions();
  return (
    <Modal
      title="Options"
      onClose={close}
      foot={
        <button type="button" class="btn" onClick={close}>
          Done
        </button>
      }
    >
      <div class="opt" />
    </Modal>
  );
}
